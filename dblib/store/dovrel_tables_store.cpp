/*
 * Adapts the table set-up code to the IDovrelTables interface: the factory builds one object per
 * call, whose methods forward to a single CTableSetup.
 */
#include "dblib/store/dovrel_tables_store.h"

#include "dblib/core/dovrel_context.h"
#include "dblib/query/split_tables.h"
#include "dblib/query/table_names.h"
#include "dblib/query/table_setup.h"

namespace {

class CDovrelTables : public IDovrelTables {
public:
  // GetDBConnect is asked only here, so a connection the context opens later needs a new object.
  explicit CDovrelTables(DovrelContext& service)
      : m_service(service),
        m_names(service.SplitPeriod()),
        m_registry(service.SplitTables(), service.SplitLock()),
        m_setup(service.GetDBConnect(), m_names, m_registry)
  {
  }

  bool GetChlDFSplitTable() override { return m_setup.GetChlDFSplitTable(); }
  bool CreateSplitTables() override
  {
    // The count is read from the context at each call, not kept from construction.
    return m_setup.CreateSplitTables(m_service.SplitTableCount());
  }
  bool CreateChlDataTable(const VYK90::MidInfoS& mid) override
  {
    return m_setup.CreateChlDataTable(mid);
  }
  bool EnsureTable(std::string_view base, const std::string& name) override
  {
    return m_setup.EnsureTable(base, name);
  }

private:
  // Held by reference: the context must outlive this object.
  DovrelContext& m_service;
  DovrelSchema::CTableNames m_names;
  DovrelSchema::CSplitTableRegistry m_registry;
  // Stays declared last: members initialise in declaration order, and its constructor receives
  // m_names and m_registry.
  DovrelSchema::CTableSetup m_setup;
};

}  // namespace

std::unique_ptr<IDovrelTables> MakeDovrelTables(DovrelContext& service)
{
  return std::make_unique<CDovrelTables>(service);
}
