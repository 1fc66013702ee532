#include "program/refresh/refresh_run.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace refresh {

namespace {

// The runs whose threads have not ended, each held until its thread has let go of everything it
// used. One lock, taken alone (a run's gate lock only inside it). Never destroyed: the threads are
// detached and may outlive main.
struct LiveRuns {
  static LiveRuns& Get()
  {
    static LiveRuns* const live = new LiveRuns;
    return *live;
  }

  std::mutex lock;
  std::condition_variable left;
  std::map<const RefreshRun*, std::shared_ptr<RefreshRun>> runs;
};

}  // namespace

template <class Work>
void RefreshRun::Launch(const std::shared_ptr<RefreshRun>& run,
                        std::shared_ptr<CRefreshLink> link, Work work)
{
  LiveRuns& live = LiveRuns::Get();
  {
    const std::lock_guard<std::mutex> hold(live.lock);
    live.runs.emplace(run.get(), run);
  }
  // The registry holds the run until the thread lets it go.
  std::thread([self = run.get(), link = std::move(link), work = std::move(work)]() mutable {
    {
      // What the work holds is taken out of the thread's function and goes at the end of this
      // block, not after the registry has let the run go.
      std::shared_ptr<CRefreshLink> bound = std::move(link);
      Work job = std::move(work);
      job(*self, *bound);
      // The binding goes here when the window gave it up (a stopped run, a closed window): this
      // thread is the only one that used it.
      bound.reset();
      self->m_ended.store(true, std::memory_order_release);
    }
    // Last: the run itself (its outcome, only memory) may go with it; from here on the thread
    // touches nothing that the process's exit destroys.
    std::shared_ptr<RefreshRun> last;
    {
      LiveRuns& runs = LiveRuns::Get();
      const std::lock_guard<std::mutex> hold(runs.lock);
      const auto it = runs.runs.find(self);
      last = std::move(it->second);
      runs.runs.erase(it);
      runs.left.notify_all();
    }
  }).detach();
}

std::shared_ptr<RefreshRun> RefreshRun::StartRefresh(const RefreshSource& source,
                                                     const RefreshSettings& settings,
                                                     std::shared_ptr<CRefreshLink> link)
{
  auto run = std::make_shared<RefreshRun>();
  Launch(run, std::move(link), [source, settings](RefreshRun& self, CRefreshLink& bound) {
    self.m_refresh = DataRefresh(source, bound, settings, &self.m_gate);
  });
  return run;
}

std::shared_ptr<RefreshRun> RefreshRun::StartSwitch(int step, const std::string& listPath,
                                                    const RefreshSource& source,
                                                    const RefreshSettings& settings,
                                                    std::shared_ptr<CRefreshLink> link)
{
  auto run = std::make_shared<RefreshRun>();
  run->m_switch = true;
  Launch(run, std::move(link),
         [step, listPath, source, settings](RefreshRun& self, CRefreshLink& bound) {
           self.m_switchOut = ChangeChannel(step, listPath, source, bound, settings, &self.m_gate);
         });
  return run;
}

bool RefreshRun::Stop()
{
  return !Ended() && m_gate.Stop();
}

void RefreshRun::ExitProcess(int code)
{
  bool waiting = false;
  {
    LiveRuns& live = LiveRuns::Get();
    std::unique_lock<std::mutex> hold(live.lock);
    // Every run is stopped now, unless it has ended or hands its task over: those are about to
    // let go and are waited for.
    std::vector<const RefreshRun*> finishing;
    for (const auto& [key, run] : live.runs) {
      if (run->Ended() || !run->m_gate.Stop())
        finishing.push_back(key);
    }
    live.left.wait(hold, [&] {
      return std::none_of(finishing.begin(), finishing.end(),
                          [&](const RefreshRun* key) { return live.runs.count(key) != 0; });
    });
    waiting = !live.runs.empty();
  }
  if (waiting) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  std::exit(code);
}

}  // namespace refresh
