/*
 * Checks the schema definitions in two stages: first as plain data and statement text without a
 * server, then by running the statements against a live database. The first group compares table
 * lists, CREATE texts, name filtering and the column limits with fixed expectations, using
 * captured log text where a refusal must leave a line. The server group runs the same statements
 * through a fixture connection and reads the outcome back from information_schema, so a
 * definition, its CREATE text and its procedure are held against each other. Within a server test
 * the steps build on the tables and rows of earlier steps, so their order matters.
 */
#include "dblib/core/table_schema.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "dblib/core/table_test_fixture.h"
#include "platform/base/codepage.h"

namespace {

using namespace DovrelSchema;

// Expected texts are written as u8 literals, whose bytes are UTF-8 whatever the compiler's narrow
// charset, and are converted here. The comparison with the code page 936 bytes of the schema
// therefore does not depend on how this source is compiled.
std::string Gbk(const char8_t* utf8)
{
  return platform::Utf8ToGbk(reinterpret_cast<const char*>(utf8));
}

TEST(TableSchema, ThirtyOneTablesWithTheirColumnCounts)
{
  EXPECT_EQ(AllTables().size(), 31u);
  std::set<std::string> bases;
  for (const TableDef& table : AllTables()) {
    // insert().second is false for a base name already in the set, so a duplicate definition fails
    // here.
    EXPECT_TRUE(bases.insert(table.base).second) << table.base;
    // Compares addresses, not contents: FindTable must return the very element that AllTables
    // lists, not a copy.
    EXPECT_EQ(FindTable(table.base), &table);
  }
  // Columns are counted by hand here, so adding or removing a column in one of these definitions
  // needs the matching number changed too.
  const std::pair<const char*, size_t> counts[] = {{kTestInfo, 34},
                                                   {kTestInfoMemory, 16},
                                                   {kTestInfoBackUpdate, 36},
                                                   {kMid, 12},
                                                   {kUnit, 25},
                                                   {kChl, 16},
                                                   {kChlStatusMemory, 31},
                                                   {kDataDFBlob, 7},
                                                   {kDataComprehensive, 13},
                                                   {kVykLog, 19},
                                                   {kCnfgItem, 15},
                                                   {kDBVer, 5}};
  for (const auto& [base, count] : counts)
    EXPECT_EQ(FindTable(base)->columns.size(), count) << base;
  EXPECT_EQ(FindTable("vyk902_nothing"), nullptr);
  EXPECT_EQ(ServiceSetupTables().size(), 20u);
  // Converted to std::string because comparing two char pointers would compare addresses. First
  // and last entry pin the ends of the set-up order.
  EXPECT_EQ(std::string(ServiceSetupTables().front()), kDBVer);
  EXPECT_EQ(std::string(ServiceSetupTables().back()), kSubMsg);
}

TEST(TableSchema, CreateTextFormAndComments)
{
  const std::string mid = CreateTableStatement(*FindTable(kMid), kMid).Template();
  // rfind with start position 0 can match only at the beginning, so a result of 0 means the
  // statement starts with this text.
  EXPECT_EQ(mid.rfind("CREATE TABLE IF NOT EXISTS `vyk902_mid`(`mid_nuid` int unsigned NOT NULL "
                      "default '0' comment '",
                      0),
            0u)
      << mid;
  // The quotes are part of the searched text, so the comment must match from its first to its last
  // byte.
  EXPECT_NE(mid.find(Gbk(u8"'最大测试编号, 中位机联机时同步此测试编号, 0 为无效值'")),
            std::string::npos);
  // An empty null/default clause must leave no gap: the comment follows the type after a single
  // blank.
  EXPECT_NE(mid.find("`update_time` datetime comment '"), std::string::npos);
  EXPECT_TRUE(mid.ends_with(
      ", PRIMARY KEY (`mid_nuid`)) engine=myisam DEFAULT CHARSET=latin1 COLLATE=latin1_bin;"))
      << mid;

  const std::string memory = CreateTableTemplate(*FindTable(kChlStatusMemory));
  EXPECT_TRUE(memory.ends_with(") ENGINE=MEMORY DEFAULT CHARSET=latin1 COLLATE=latin1_bin;"));
  // Columns without comment, and the table without primary key.
  const std::string comp = CreateTableTemplate(*FindTable(kDataComprehensive));
  // Without a comment the definition ends right after its default clause, hence the comma directly
  // behind the 0.
  EXPECT_NE(comp.find("`step_id` smallint(5) unsigned NOT NULL DEFAULT 0, "), std::string::npos);
  EXPECT_EQ(CreateTableTemplate(*FindTable(kDevUpgrade)).find("PRIMARY KEY"), std::string::npos);
  EXPECT_NE(CreateTableTemplate(*FindTable(kVykLog))
                .find("`prikey` int unsigned auto_increment comment '"),
            std::string::npos);
}

TEST(TableSchema, OnlyPlainNamesAreSpliced)
{
  // Letters of both cases, digits and underscore pass; a backquote, blank or semicolon makes the
  // statement invalid. The length limit is tested on both sides: 64 bytes pass, 65 do not, 64
  // being the server's longest identifier.
  const std::pair<std::string, bool> names[] = {{"vyk902_data_df_blob_0a0b0c0d_1", true},
                                                {"A_z_09", true},
                                                {"", false},
                                                {"a`b", false},
                                                {"a b", false},
                                                {"t;drop", false},
                                                {std::string(64, 'a'), true},
                                                {std::string(65, 'a'), false}};
  for (const auto& [name, plain] : names)
    EXPECT_EQ(CreateTableStatement(*FindTable(kDataDFBlob), name).Valid(), plain) << name;
  // Table names go into a procedure call as bound values, not as spliced names, so a quote and a
  // backslash are acceptable here and must arrive unchanged. Index 1 is the second parameter, the
  // new name.
  const SqlStatement call = CallProcedureStatement(kProcInsertDFTable, "", "o'k\\");
  EXPECT_EQ(call.Template(), "call `vyk90_InsertDFTable`(?, ?);");
  EXPECT_EQ(call.Params().at(1).bytes, "o'k\\");
}

TEST(TableSchema, TextsAreCutOnCharacterBoundaries)
{
  const std::string two = Gbk(u8"通道");  // two 2-byte characters
  struct Case {
    std::string text;
    size_t max;
    size_t kept;
  };
  // The two characters take bytes 1-2 and 3-4. With a limit of 3 the cut would fall inside the
  // second one, so 2 bytes remain; a leading "a" shifts the boundaries to 1, 3 and 5, so a limit
  // of 2 keeps 1 and a limit of 3 keeps 3.
  const Case cases[] = {{"abcdef", 4, 4}, {"abc", 4, 3},     {two, 4, 4},
                        {two, 3, 2},      {"a" + two, 2, 1}, {"a" + two, 3, 3},
                        {two, 0, 0},      {"ab\x81", 3, 3}};  // a stray lead byte at the end
  for (const Case& c : cases)
    EXPECT_EQ(Gbk936Prefix(c.text, c.max), c.kept) << c.text << " " << c.max;

  // A text is bound whole or refuses its statement, never cut; the refusal names the column and
  // its limit and not the text.
  struct Bind {
    std::string text;
    bool bound;
    // Fragment that the refusal text must contain. The column holds 32 bytes: 30 letters plus two
    // 2-byte characters make 34 and are refused, 31 letters plus a blank make exactly 32 and pass.
    // Trailing blanks count like other bytes.
    const char8_t* problem;
  } binds[] = {
      {std::string(30, 'a') + two, false,
       u8"vyk902_df_record_update.df_table_name, 34 字节, 上限 32 字节"},
      {std::string(31, 'a') + " ", true, u8""},
      {std::string(32, 'a') + " ", false, u8"vyk902_df_record_update.df_table_name, 33 字节"},
      {std::string("ab\0cd", 5), false,
       u8"文本含有零字节, 不写入: vyk902_df_record_update.df_table_name"},
      {"", true, u8""},
  };
  for (const Bind& b : binds) {
    SqlStatement sql("insert into t values(?)");
    EXPECT_EQ(BindColumnText(sql, kDFRecordUpdate, "df_table_name", b.text), b.bound) << b.text;
    // A refused text must also spoil the statement itself, so a caller that ignores the return
    // value still cannot execute it.
    EXPECT_EQ(sql.Valid(), b.bound);
    EXPECT_NE(sql.Problem().find(Gbk(b.problem)), std::string::npos) << sql.Problem();
    // The overlong samples are runs of "a", so finding "aaaa" would mean that the text leaked into
    // the message.
    EXPECT_EQ(sql.Problem().find("aaaa"), std::string::npos);
  }
  // Columns that are not text take any text without a zero byte.
  SqlStatement count("insert into t values(?)");
  // Forty digits exceed any 64-bit integer, yet binding succeeds: BindColumnText applies the width
  // of text columns and leaves numeric ranges to CheckColumnValue.
  EXPECT_TRUE(BindColumnText(count, kDFRecordUpdate, "record_count", std::string(40, '1')));
  dbtest::LogCapture log;
  EXPECT_FALSE(TextFitsColumn("CDovrel::Test", kDFRecordUpdate, "df_table_name",
                              std::string(33, 'a')));
  EXPECT_NE(log.Text().find("CDovrel::Test: " + Gbk(u8"文本超出列宽, 不写入: ") +
                            "vyk902_df_record_update.df_table_name, 33"),
            std::string::npos)
      << log.Text();
}

TEST(TableSchema, IntegerColumnsRefuseValuesOutOfRange)
{
  struct Case {
    const char* base;
    const char* column;
    int64_t value;
    bool ok;
  };
  // Values sit on the edges of each type: 0 to 255 for unit_id, up to 32767 for the signed
  // unit_range_mask, up to 4294967295 for chl_workstatus. The last two rows pass although
  // negative, because update_time is not an integer column and the other column is unknown.
  const Case cases[] = {{kChl, "unit_id", 255, true},
                        {kChl, "unit_id", 256, false},
                        {kChl, "unit_id", -1, false},
                        {kUnit, "unit_range_mask", -32768, true},
                        {kUnit, "unit_range_mask", 32768, false},
                        {kChl, "chl_workstatus", 4294967295, true},
                        {kChl, "chl_workstatus", 4294967296, false},
                        {kChl, "update_time", -5, true},
                        {kMid, "no_such_column", -5, true}};
  for (const Case& c : cases)
    EXPECT_EQ(CheckColumnValue("test", c.base, c.column, c.value), c.ok) << c.column << c.value;
  // UINT64_MAX does not fit an int64_t, which is why the unsigned variant exists; record_count
  // must accept the full range.
  EXPECT_TRUE(CheckColumnValueU("test", kDFRecordUpdate, "record_count", UINT64_MAX));
  dbtest::LogCapture log;
  EXPECT_FALSE(CheckColumnValueU("CDovrel::Test", kChl, "chl_phyid", 300));
  EXPECT_NE(log.Text().find("vyk902_chl.chl_phyid = 300"), std::string::npos) << log.Text();
}

// --- Against the server ---------------------------------------------------------------------

class SchemaOnServer : public dbtest::TableTest {
protected:
  // The table name is placed inside a quoted literal without escaping, so callers pass plain
  // names. DATABASE() keeps tables of the same name in other schemas out of the answer.
  std::string Engine(const std::string& table)
  {
    return Scalar(
        "SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE() "
        "AND TABLE_NAME='" +
        table + "'");
  }
  int Columns(const std::string& table)
  {
    // Scalar yields text, so the count is converted before it is compared as a number.
    return std::atoi(Scalar("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE "
                            "TABLE_SCHEMA=DATABASE() AND TABLE_NAME='" +
                            table + "'")
                         .c_str());
  }
  // Sorted by ordinal position, since otherwise the server may return the rows in any order and
  // comparing two lists would mean nothing.
  std::vector<std::string> ColumnNames(const std::string& table)
  {
    return Column(
        "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE "
        "TABLE_SCHEMA=DATABASE() AND TABLE_NAME='" +
        table + "' ORDER BY ORDINAL_POSITION");
  }
};

TEST_F(SchemaOnServer, EveryCreateTextRunsTwiceWithoutChange)
{
  // The second round must succeed through IF NOT EXISTS and leave the existing tables alone.
  for (int round = 0; round < 2; ++round) {
    for (const TableDef& table : AllTables()) {
      ASSERT_TRUE(Run(CreateTableStatement(table, table.base)))
          << table.base << ": " << conn.LastError();
    }
    if (round == 0) {
      // Inserted in the first round only, because mid_nuid is the primary key and a second 7 would
      // clash. The row still being there after round two shows that the table was not made anew.
      ASSERT_TRUE(Run("INSERT INTO vyk902_mid(mid_nuid, update_time) VALUES (7, now())"));
    }
  }
  EXPECT_EQ(Tables().size(), 31u);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM vyk902_mid"), "1");
  for (const TableDef& table : AllTables()) {
    EXPECT_EQ(Columns(table.base), static_cast<int>(table.columns.size())) << table.base;
    // information_schema spells the engine "MyISAM", unlike the lower-case word in the statement.
    EXPECT_EQ(Engine(table.base), table.engine == EEngine::kMemory ? "MEMORY" : "MyISAM")
        << table.base;
  }
  EXPECT_EQ(Engine(kChlStatusMemory), "MEMORY");
  EXPECT_EQ(Engine(kTestInfoMemory), "MEMORY");
  EXPECT_EQ(Columns(kTestInfo), 34);
  EXPECT_EQ(Columns(kTestInfoMemory), 16);
  EXPECT_EQ(Columns(kTestInfoBackUpdate), 36);
  // The comments arrive as the schema lists them (code page 936 bytes over latin1).
  EXPECT_EQ(Scalar("SELECT COLUMN_COMMENT FROM information_schema.COLUMNS WHERE TABLE_SCHEMA="
                   "DATABASE() AND TABLE_NAME='vyk902_cnfgitem' AND COLUMN_NAME='is_show'"),
            Gbk(u8"是否在界面显示(0否，1是)"));
  // The run of blanks inside this comment belongs to the schema text and must survive as it is.
  EXPECT_EQ(Scalar("SELECT COLUMN_COMMENT FROM information_schema.COLUMNS WHERE TABLE_SCHEMA="
                   "DATABASE() AND TABLE_NAME='vyk902_chl_move' AND COLUMN_NAME='src_bgn_time'"),
            Gbk(u8"测试开始时间, 微秒, 同于测试表中 bgn_time,         用于测试信息的查询, "
                u8"以及根据此字段计算测试数据位于哪张张表中"));
  // Duplicate rows are accepted where there is no key.
  ASSERT_TRUE(Run("INSERT INTO vyk902_dev_upgrade(mid_nuid) VALUES (1), (1)"));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM vyk902_dev_upgrade"), "2");
}

TEST_F(SchemaOnServer, ProceduresCreateOnceRenameAndKeepNamesAsNames)
{
  // Installing twice shows that the DROP PROCEDURE IF EXISTS before each CREATE lets an existing
  // installation be replaced.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(CommitSQL(&conn, InstallProcedureStatements())) << conn.LastError();
  }

  // Each procedure makes the table of its commented definition (same columns; the comprehensive
  // table in its own order).
  for (const ProcedureDef& procedure : Procedures()) {
    const std::string name = std::string(procedure.base) + "_0a0b0c0d";
    ASSERT_TRUE(Run(CallProcedureStatement(procedure.name, "", name))) << conn.LastError();
    // The same table is made from its definition under the base name, giving a second table to
    // compare with the one the procedure made.
    ASSERT_TRUE(Run(CreateTableStatement(*FindTable(procedure.base), procedure.base)));
    std::vector<std::string> made = ColumnNames(name), defined = ColumnNames(procedure.base);
    // Sorting both lists drops the order from the comparison for this table but still catches a
    // missing, extra or renamed column.
    if (std::string(procedure.base) == kDataComprehensive) {
      std::sort(made.begin(), made.end());
      std::sort(defined.begin(), defined.end());
    }
    EXPECT_EQ(made, defined) << procedure.name;
    EXPECT_EQ(Engine(name), Engine(procedure.base)) << procedure.name;
  }

  // A second identical call changes nothing.
  const std::string test = "vyk902_testinfo_h_0a0b0c0d";
  ASSERT_TRUE(Run("INSERT INTO " + test + "(chl_phyid, test_id) VALUES (3, 9)"));
  ASSERT_TRUE(Run(CallProcedureStatement(kProcInsertTestTable, "", test)));
  // The row inserted before the repeated call must remain, so the procedure neither emptied nor
  // recreated the table.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + test), "1");

  // Rename: only the old table exists -> it moves under the new name with its rows.
  ASSERT_TRUE(Run(CallProcedureStatement(kProcInsertDFTable, "", "vyk902_data_df_blob_old")));
  ASSERT_TRUE(Run("INSERT INTO vyk902_data_df_blob_old(chltest_uid) VALUES (5)"));
  ASSERT_TRUE(Run(CallProcedureStatement(kProcInsertDFTable, "vyk902_data_df_blob_old",
                                         "vyk902_data_df_blob_new")));
  EXPECT_FALSE(HasTable("vyk902_data_df_blob_old"));
  EXPECT_EQ(Scalar("SELECT chltest_uid FROM vyk902_data_df_blob_new"), "5");
  // Both exist -> both untouched.
  ASSERT_TRUE(Run(CallProcedureStatement(kProcInsertDFTable, "", "vyk902_data_df_blob_old")));
  // The old name was just made again as an empty table, while the new one holds the row with 5. A
  // rename or copy would change the counts of 1 and 0 checked below.
  ASSERT_TRUE(Run(CallProcedureStatement(kProcInsertDFTable, "vyk902_data_df_blob_old",
                                         "vyk902_data_df_blob_new")));
  EXPECT_TRUE(HasTable("vyk902_data_df_blob_old"));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM vyk902_data_df_blob_new"), "1");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM vyk902_data_df_blob_old"), "0");

  // Names holding a backquote, a quote or statement text stay names.
  const std::string odd[] = {"odd`name", "x`; DROP TABLE vyk902_data_df_blob_new; --", "it's"};
  // The names travel as values and are backquoted inside the procedure with inner backquotes
  // doubled, so the text after "x`;" becomes part of a table name instead of a statement.
  for (const std::string& name : odd) {
    ASSERT_TRUE(Run(CallProcedureStatement(kProcInsertDFTable, "", name))) << conn.LastError();
    EXPECT_TRUE(HasTable(name)) << name;
  }
  EXPECT_TRUE(HasTable("vyk902_data_df_blob_new"));
  // The new name really contains two backquotes, which quoting must double to four; the table is
  // then found under the name with two.
  ASSERT_TRUE(Run(CallProcedureStatement(kProcInsertDFTable, "odd`name", "odd``renamed")));
  EXPECT_TRUE(HasTable("odd``renamed"));
  EXPECT_FALSE(HasTable("odd`name"));
}

TEST_F(SchemaOnServer, StrictModeRefusesWhatTheChecksCatchFirst)
{
  ASSERT_TRUE(Run(CreateTableStatement(*FindTable(kDFRecordUpdate), kDFRecordUpdate)));
  const std::string longName = "vyk902_data_df_blob_0a0b0c0d_16_1";  // 33 bytes
  // Sent as plain SQL, past the column check, to show that the server itself refuses 33 bytes for
  // a 32-byte column.
  EXPECT_FALSE(Run("INSERT INTO vyk902_df_record_update VALUES ('" + longName + "', 1)"));
  SqlStatement bound("INSERT INTO vyk902_df_record_update VALUES (?, 1)");
  EXPECT_FALSE(BindColumnText(bound, kDFRecordUpdate, "df_table_name", longName));
  // Execution fails because the refusal at binding left the statement invalid.
  EXPECT_FALSE(conn.ExeNoRs(bound, false));
  // The server would cut a text that is too long by trailing blanks alone, even in strict mode:
  // the check refuses it first.
  const std::string blanks = std::string(32, 'b') + " ";
  SqlStatement spaced("INSERT INTO vyk902_df_record_update VALUES (?, 1)");
  EXPECT_FALSE(BindColumnText(spaced, kDFRecordUpdate, "df_table_name", blanks));
  EXPECT_FALSE(conn.ExeNoRs(spaced, false));
  // The counterpart to the refused binding: the server accepts the same 33 bytes, since what
  // exceeds the column is one blank.
  EXPECT_TRUE(Run("INSERT INTO vyk902_df_record_update VALUES ('" + blanks + "', 1)"))
      << conn.LastError();
}

}  // namespace
