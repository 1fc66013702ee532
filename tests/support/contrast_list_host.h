// A host of the comparison's file list without a window, for tests and benchmarks: it keeps the
// index builds the list hands over and runs them on the caller's thread when told.
#pragma once

#include <deque>
#include <string>
#include <utility>

#include "program/comparison/contrast_file_list.h"

namespace testsupport {

class ImmediateContrastHost : public IContrastListHost {
public:
  void RowInserted(int) override {}
  void RowRemoved(int) override {}
  void RowChanged(int) override {}
  void StatusChanged() override {}
  void NotifyPanes() override {}
  void ShowMessage(const std::wstring&, const std::wstring&) override {}
  void StartIndexBuild(IndexBuild build) override { builds.push_back(std::move(build)); }

  // Runs the waiting builds (and those they start) in order, each finished on this thread.
  void RunBuilds(ContrastFileList& list)
  {
    while (!builds.empty()) {
      IndexBuild b = std::move(builds.front());
      builds.pop_front();
      list.FinishLoad(b.id, b.work());
    }
  }

  std::deque<IndexBuild> builds;
};

}  // namespace testsupport
