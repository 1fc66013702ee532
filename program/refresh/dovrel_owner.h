// The program's owner of one database-library object, for a child window that refreshes its test
// from the database.
//
// Ketrin binds libDovrel.so at load time and takes only DOVREL::Dovrel_Init from it: the owner
// creates the object with it and deletes the object through the interface (slot 0) after UnInit.
// One owner holds at most one object; it is used by the thread that owns the window. Not
// copyable; moving hands the object over.
#pragma once

#include "dblib/core/i_dovrel.h"

class CDovrelOwner {
public:
  CDovrelOwner() = default;
  ~CDovrelOwner() { Reset(); }

  CDovrelOwner(const CDovrelOwner&) = delete;
  CDovrelOwner& operator=(const CDovrelOwner&) = delete;
  CDovrelOwner(CDovrelOwner&& other) noexcept : m_object(other.m_object)
  {
    other.m_object = nullptr;
  }
  CDovrelOwner& operator=(CDovrelOwner&& other) noexcept;

  // Creates the object when there is none. False when the library could not create one.
  bool Create();
  // Ends and deletes the object (UnInit, then slot 0); nothing when there is none.
  void Reset();

  IDovrel* Get() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

private:
  IDovrel* m_object = nullptr;
};
