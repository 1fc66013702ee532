// The current record layout: the variable-information block of the test whose curve pane was
// made current last, and that file's variable-part length (record length minus 36). The column
// titles of callers without a file of their own (the report export, the step-layer filter, the
// curve-group dialogs) name the file's own columns through it.
//
// One owner at a time. Only a curve pane sets it (from its document's reader) and clears it when
// it goes, and only when the current layout is still its own: a pane that goes while another
// test's pane is current leaves that one alone. The owner is a token (the pane) that is only
// compared, never followed.
//
// The block is not owned: it belongs to the reader of the owner's document and stays valid until
// the owner clears it. Set and cleared on the user-interface thread; a reader on another thread
// takes a consistent snapshot, but must not run while a pane replaces the layout (the block it
// holds would go with its file).
#pragma once

#include <cstdint>

namespace VYK90 {
struct VarInfoTable;
}

struct CurrentRecordLayout {
  const VYK90::VarInfoTable* table = nullptr;  // null: no test is current
  int32_t varPartLength = 0;
};

// Makes the layout current for `owner`.
void SetCurrentRecordLayout(const void* owner, const VYK90::VarInfoTable* table,
                            int32_t varPartLength);
// Clears the layout (no block, length 0) when `owner` set the current one; true when it did.
bool ClearCurrentRecordLayout(const void* owner);
// Whether `owner` set the current layout (and has not cleared it).
bool IsCurrentRecordLayoutOwner(const void* owner);

CurrentRecordLayout GetCurrentRecordLayout();
// The current block alone (null when none).
const VYK90::VarInfoTable* CurrentVarInfoTable();
