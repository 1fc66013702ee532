/*
 * Keeps the one responder shared by the whole process; installing another hands back the old, and
 * an empty one reads as null.
 */
#include "platform/qt/modal.h"

#include <utility>

namespace platform {

namespace {
ModalResponder& Installed()
{
  static ModalResponder responder;
  return responder;
}
}  // namespace

ModalResponder SetModalResponder(ModalResponder responder)
{
  return std::exchange(Installed(), std::move(responder));
}

const ModalResponder* detail::CurrentResponder()
{
  return Installed() ? &Installed() : nullptr;
}

}  // namespace platform
