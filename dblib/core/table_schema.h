// The database schema of the test system: the 31 table definitions, their CREATE texts and the
// five stored procedures that make the per-unit tables.
//
// Each table is held once as data (columns with type, NULL and default clause and comment, the
// key, the engine); the CREATE texts are made from that data, so a table made from its commented
// definition and one made by a procedure never drift apart. The comments are code page 936 text
// (this target compiles its narrow literals as GBK) and are part of the schema: they are written
// exactly as the schema lists them.
//
// Kinds of table and how their names are formed:
//   fixed            the base name itself
//   per unit         base + "_%08x" of the unit NUID (+ "_%d" of the physical channel for
//                    device type 129); detail-data blocks also "_%d" of a split number
//   per middle mach. base + "_%08x" of the middle-machine NUID
//   date-split       base + the suffix of its period ("_20240115")
// (the name builders live in dblib/query/table_names.h).
//
// Statement texts: "CREATE TABLE IF NOT EXISTS `name`(" columns, key ")" and " engine=myisam"
// (" ENGINE=MEMORY" for the two MEMORY tables), then " DEFAULT CHARSET=latin1 COLLATE=latin1_bin;"
// for every table, so that no table takes the schema's default character set; the procedures'
// tables end the same way. Statements are
// SqlStatement values: a table or procedure name goes in as a whitelisted name (a refused name
// leaves the statement invalid, and it never reaches the server), a text as a value.
//
// The procedures take (in_name, in_df_name): when a table in_df_name exists they do nothing,
// else when a table in_name exists they rename it to in_df_name, else they create in_df_name. They
// look tables up in the connection's current schema (DATABASE()) and backquote both names (a
// backquote inside a name doubled), so any name stays a name.
//
// Everything here is constant data or pure functions of it; any thread may call them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dblib/core/sql_statement.h"

namespace DovrelSchema {

// Base names of the tables.
inline constexpr char kMid[] = "vyk902_mid";
inline constexpr char kUnit[] = "vyk902_unit";
inline constexpr char kChl[] = "vyk902_chl";
inline constexpr char kDevUpgrade[] = "vyk902_dev_upgrade";
inline constexpr char kCustomDev[] = "vyk902_custom_dev";
inline constexpr char kDevCali[] = "vyk902_dev_cali";
inline constexpr char kChlMap[] = "vyk902_chl_map";
inline constexpr char kChlMove[] = "vyk902_chl_move";
inline constexpr char kUnitTestId[] = "vyk902_unit_testid";
inline constexpr char kChlStatusMemory[] = "vyk902_chl_status_memory";
inline constexpr char kChlLastDataDF[] = "vyk902_chl_last_data_df";
inline constexpr char kTestInfo[] = "vyk902_testinfo_h";
inline constexpr char kTestInfoMemory[] = "vyk902_testinfo_h_memory";
inline constexpr char kTestInfoBackUpdate[] = "vyk902_testinfo_h_backupdate";
inline constexpr char kBarcode[] = "vyk902_barcode_h";
inline constexpr char kBackupTestInfo[] = "vyk902_backup_testinfo";
inline constexpr char kBackMidTestInfo[] = "vyk902_back_mid_testinfo_h";
inline constexpr char kDataDFBlob[] = "vyk902_data_df_blob";
inline constexpr char kDataComprehensive[] = "vyk902_data_comprehensive";
inline constexpr char kDFRecordUpdate[] = "vyk902_df_record_update";
inline constexpr char kVykLog[] = "vyk902_vyk_log_h";
inline constexpr char kUserGroup[] = "vyk90_usergroup";
inline constexpr char kUserInfo[] = "vyk90_userinfo";
inline constexpr char kAlarm[] = "vyk90_alarm";
inline constexpr char kCnfg[] = "vyk902_cnfg";
inline constexpr char kCnfgItem[] = "vyk902_cnfgitem";
inline constexpr char kMsgs[] = "vyk90_msgs";
inline constexpr char kMsg[] = "vyk90_msg";
inline constexpr char kSubMsg[] = "vyk90_sub_msg";
inline constexpr char kDBVer[] = "vyk902_dbver";
inline constexpr char kOptimizeTable[] = "vyk902_optimize_table";

// Names of the stored procedures.
inline constexpr char kProcInsertDFTable[] = "vyk90_InsertDFTable";
inline constexpr char kProcInsertTestTable[] = "vyk90_InsertTestTable";
inline constexpr char kProcInsertTestTableMemory[] = "vyk90_InsertTestTable_Memory";
inline constexpr char kProcInsertTestTableBackUpdate[] = "vyk90_InsertTestTable_backUpdate";
inline constexpr char kProcInsertCompTable[] = "vyk90_InsertCompTable";

// Level and line key of the error lines of the schema and table code.
inline constexpr int kLogError = 2;
inline constexpr int kLogLineKey = 110;

enum class ETableKind { kFixed, kPerUnit, kPerMid, kDateSplit };
enum class EEngine { kMyIsam, kMemory };

struct ColumnDef {
  const char* name;
  const char* type;         // as written in the statement: "int unsigned", "varchar(128)"
  const char* nullDefault;  // "NOT NULL default '0'", "default NULL", or "" for none
  const char* comment;      // code page 936; nullptr for a column without comment
};

struct TableDef {
  const char* base;
  ETableKind kind;
  EEngine engine;
  std::span<const ColumnDef> columns;
  std::span<const char* const> primaryKey;  // empty: no primary key
  std::span<const char* const> indexKey;    // a secondary index; empty: none
};

// The 31 tables in schema order.
std::span<const TableDef> AllTables();
// The table of a base name (exact text), or nullptr.
const TableDef* FindTable(std::string_view base);

// "CREATE TABLE IF NOT EXISTS {}(...) engine=myisam;": the statement template of a table.
std::string CreateTableTemplate(const TableDef& table);
// That statement for a concrete table name.
SqlStatement CreateTableStatement(const TableDef& table, std::string_view name);

// The fixed tables of the service's table set-up, in set-up order (20), and of the clients' (2).
std::span<const char* const> ServiceSetupTables();
std::span<const char* const> ClientSetupTables();

struct ProcedureDef {
  const char* name;
  const char* base;  // the table the procedure makes
};
// The five procedures in installation order.
std::span<const ProcedureDef> Procedures();
// "CREATE PROCEDURE name(IN in_name VARCHAR(64), IN in_df_name VARCHAR(64)) BEGIN ... END".
std::string CreateProcedureText(const ProcedureDef& procedure);
// The installation as a statement list: "START TRANSACTION;", then for each procedure
// "DROP PROCEDURE IF EXISTS `name`;" and its CREATE text as two statements, then "COMMIT;".
std::vector<SqlStatement> InstallProcedureStatements();
// "call `name`(?, ?);" with the old and the new table name as values.
SqlStatement CallProcedureStatement(const char* procedure, std::string_view oldName,
                                    std::string_view newName);

// Limits of a column, for writers that check values before a statement.
struct ColumnLimit {
  bool isText = false;  // char(n) / varchar(n): at most maxBytes bytes
  uint32_t maxBytes = 0;
  bool isInteger = false;  // integer column: minValue..maxValue
  int64_t minValue = 0;
  uint64_t maxValue = 0;
};
std::optional<ColumnLimit> FindColumnLimit(std::string_view base, std::string_view column);

// Binds `text` as the next value of `sql` when it fits its column (char(n) / varchar(n): at most n
// bytes) and holds no zero byte. Otherwise the statement is refused (SqlStatement::Refuse): its
// execution fails without contacting the server, and the failure's log line names the column and
// its limit (never the text). A text is never cut. Columns that are unknown or not text take the
// text as it is. True when bound.
bool BindColumnText(SqlStatement& sql, std::string_view base, std::string_view column,
                    std::string_view text);
// The same rule for a writer that binds its values itself: false, with a log line naming the
// operation, the column and its limit, when the text does not fit or holds a zero byte.
bool TextFitsColumn(const char* operation, std::string_view base, std::string_view column,
                    std::string_view text);
// Why a text may not go into a column ("" when it may).
std::string ColumnTextProblem(std::string_view base, std::string_view column,
                              std::string_view text);
// True when the value lies in the range of the column's integer type; otherwise writes a log
// line naming the operation, the column and the value and returns false. Unknown columns and
// columns that are not integers pass.
bool CheckColumnValue(const char* operation, std::string_view base, std::string_view column,
                      int64_t value);
bool CheckColumnValueU(const char* operation, std::string_view base, std::string_view column,
                       uint64_t value);

// Length of the longest prefix of `text` of at most `maxBytes` bytes that ends on a code page 936
// character boundary.
size_t Gbk936Prefix(std::string_view text, size_t maxBytes);

}  // namespace DovrelSchema
