// The readers of the older file versions 9021 (format code 129, 40-byte records) and 9011
// (format code 19, 88-byte records). They take part only in opening and refusing a file: they
// have no column table, so the data adapter refuses their files. Their other operations keep
// the answers of CQdrBase.
#pragma once

#include "program/data/qdr_base.h"

// Shared by both older readers: the segment heads of a file downloaded in segments.
class CQdrFileOld : public CQdrBase<VYK90::st_QDR_HeadInfo> {
public:
  // A file whose record-region offset is not 0 is one segment whose head is the file's head;
  // otherwise a chain of 1,024-byte segment heads follows the head, each segment starting where
  // the one before ends (entry 13 of each segment head gives its segment's offset and length).
  bool ReadSegHead() override;
};

class CQdrFile9021 : public CQdrFileOld {
protected:
  const char* ClassName() const override { return "CQdrFile9021"; }
};

class CQdrFile9011 : public CQdrFileOld {
protected:
  const char* ClassName() const override { return "CQdrFile9011"; }
};
