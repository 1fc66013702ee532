/*
 * Turns a query record into the tail of a search statement and the values that belong to it.
 * BuildCndSQL asks the term helpers for pieces of text, and each piece passes its values through
 * one shared Builder into the result's list. Placeholders and values are matched by position
 * alone, so terms must be created in the order in which they appear in the final text. Bind later
 * replays the list into the statement.
 */
#include "dblib/query/cnd_sql.h"

#include "dblib/core/table_schema.h"

namespace DovrelQuery {

namespace {

// Each call adds exactly one value and returns text with exactly one '?'. A term that is built but
// left out of the text, or moved within it, would shift the values after it.
class Builder {
public:
  explicit Builder(CndSql& out) : m_out(out) {}

  std::string Number(const char* column, const char* op, uint64_t value)
  {
    m_out.values.push_back({false, {}, value});
    return std::string(column) + op + "?";
  }
  std::string Contains(const char* column, const std::string& value)
  {
    m_out.values.push_back({true, ContainsPattern(value), 0});
    return ContainsTerm(column);
  }
  std::string Equals(const char* column, const std::string& value)
  {
    m_out.values.push_back({true, value, 0});
    return std::string(column) + "=?";
  }

private:
  CndSql& m_out;
};

std::string Join(const std::vector<std::string>& terms, const char* joiner)
{
  std::string out;
  for (size_t i = 0; i < terms.size(); ++i)
    out += (i ? joiner : "") + terms[i];
  return out;
}

// An empty list would give "()", which is not valid SQL, so callers check for terms first.
std::string Group(const std::vector<std::string>& terms, const char* joiner)
{
  return "(" + Join(terms, joiner) + ")";
}

// Zero ids are skipped: {0, 9, 8} gives "(mid_dev_id=? OR mid_dev_id=?)" with 9 and 8 bound. With
// no id left, the result is empty and the caller adds no part.
std::string DeviceTerms(const QueryCnd& cnd, Builder& b)
{
  std::vector<std::string> terms;
  for (uint32_t id : cnd.m_DevIds)
    if (id != 0)
      terms.push_back(b.Number("mid_dev_id", "=", id));
  return terms.empty() ? std::string() : Group(terms, " OR ");
}

std::string SerialTerms(const QueryCnd& cnd, Builder& b)
{
  std::vector<std::string> terms;
  for (const std::string& sn : cnd.m_PrdSNs)
    terms.push_back(b.Equals("mid_sn", sn));
  return "mid_nuid IN (SELECT mid_nuid FROM `" + std::string(DovrelSchema::kMid) + "` WHERE " +
         Join(terms, " OR ") + ")";
}

// Entries (unit 2, channel 5) and (0, 0) give "((chl_phyid=? AND unit_id=?) OR (TRUE))", with 5
// bound before 2.
std::string ChannelTerms(const QueryCnd& cnd, Builder& b)
{
  std::vector<std::string> groups;
  for (const QueryCndChl& c : cnd.m_ChlIDs) {
    std::vector<std::string> terms;
    if (c.m_PhyChlId != 0)
      terms.push_back(b.Number("chl_phyid", "=", c.m_PhyChlId));
    if (c.m_UnitId != 0)
      terms.push_back(b.Number("unit_id", "=", c.m_UnitId));
    groups.push_back(terms.empty() ? std::string("(TRUE)") : Group(terms, " AND "));
  }
  return Group(groups, " OR ");
}

// The joiner also stands between texts of the same kind. Each description is bound twice, so with
// AND it must be found in both battery_model and stepname.
std::string TextTerms(const QueryCnd& cnd, Builder& b, const char* joiner)
{
  std::vector<std::string> terms;
  if (cnd.HasCnd(eCnd_Creator))
    for (const std::string& v : cnd.m_Creators)
      terms.push_back(b.Contains("creator", v));
  if (cnd.HasCnd(eCnd_Batch))
    for (const std::string& v : cnd.m_Batches)
      terms.push_back(b.Contains("batch", v));
  if (cnd.HasCnd(eCnd_Desc)) {
    for (const std::string& v : cnd.m_Descs)
      terms.push_back(b.Contains("battery_model", v));
    for (const std::string& v : cnd.m_Descs)
      terms.push_back(b.Contains("stepname", v));
  }
  return terms.empty() ? std::string() : Group(terms, joiner);
}

}  // namespace

void CndSql::Bind(SqlStatement& sql) const
{
  for (const Bound& v : values) {
    if (v.isText)
      sql.Text(v.text);
    else
      sql.Value(v.number);
  }
}

std::string ContainsPattern(const std::string& value)
{
  // A double-byte character: a first byte of 0x81 to 0xFE, a second of 0x40 to 0xFE but 0x7F.
  const auto isPair = [&](size_t i) {
    const auto lead = static_cast<unsigned char>(value[i]);
    const auto trail = static_cast<unsigned char>(value[i + 1]);
    return lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
  };
  std::string out = "%";
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // "a_b" becomes "%a\_b%", but the bytes 0x81 0x5C are copied unchanged, as 0x5C is there half
    // of a character and not a backslash.
    if (i + 1 < value.size() && isPair(i)) {
      out += c;
      out += value[++i];  // the second byte of the character
      continue;
    }
    if (c == '\\' || c == '%' || c == '_')
      out += '\\';
    out += c;
  }
  return out + "%";
}

std::string ContainsTerm(const char* column)
{
  // The cast to BINARY drops the declared character set, so CONVERT reads the raw bytes as gbk
  // instead of translating them.
  return "CONVERT(CAST(" + std::string(column) +
         " AS BINARY) USING gbk) COLLATE gbk_bin LIKE CONVERT(CAST(? AS BINARY) USING gbk) "
         "COLLATE gbk_bin";
}

CndSql BuildCndSQL(const QueryCnd& cnd, bool leaveOutText)
{
  CndSql out;
  Builder b(out);
  std::vector<std::string> parts;
  const bool devices = cnd.HasCnd(eCnd_DevId);
  if (devices) {
    std::string d = DeviceTerms(cnd, b);
    if (!d.empty())
      parts.push_back(std::move(d));
  }
  if (cnd.HasCnd(eCnd_TestBgnTime))
    parts.push_back(b.Number("bgn_time", ">=", cnd.m_TestBgnTime));
  if (cnd.HasCnd(eCnd_TestEndTime))
    parts.push_back(b.Number("bgn_time", "<=", cnd.m_TestEndTime));
  if (!devices && cnd.HasCnd(eCnd_PrdSN) && !cnd.m_PrdSNs.empty())
    parts.push_back(SerialTerms(cnd, b));
  if (!leaveOutText) {
    const char* joiner = cnd.HasCnd(eCnd_BlurCnd) ? " OR " : " AND ";
    std::vector<std::string> block;
    if (cnd.HasCnd(eCnd_ChlID) && !cnd.m_ChlIDs.empty())
      block.push_back(ChannelTerms(cnd, b));
    std::string text = TextTerms(cnd, b, joiner);
    if (!text.empty())
      block.push_back(std::move(text));
    // The outer brackets keep an OR joiner inside this block; without them it would also loosen
    // the device, time and data_type conditions.
    if (!block.empty())
      parts.push_back(Group(block, joiner));
  }
  // As this part is always present, WHERE is never left empty: a record with no condition set
  // gives " WHERE (data_type=0)  ORDER BY bgn_time DESC".
  parts.push_back("(data_type=0)");
  out.text = " WHERE " + Join(parts, " AND ") + "  ORDER BY bgn_time DESC";
  return out;
}

}  // namespace DovrelQuery
