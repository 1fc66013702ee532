/*
 * Creates the object on demand; move assignment and destruction both end it through Reset.
 */
#include "program/refresh/dovrel_owner.h"

CDovrelOwner& CDovrelOwner::operator=(CDovrelOwner&& other) noexcept
{
  if (this != &other) {
    Reset();
    m_object = other.m_object;
    other.m_object = nullptr;
  }
  return *this;
}

bool CDovrelOwner::Create()
{
  if (m_object)
    return true;
  // A zero return with a null pointer still counts as failure.
  return DOVREL::Dovrel_Init(&m_object) == 0 && m_object;
}

void CDovrelOwner::Reset()
{
  if (!m_object)
    return;
  m_object->UnInit();
  delete m_object;  // slot 0 of the interface
  // Makes a repeated Reset do nothing.
  m_object = nullptr;
}
