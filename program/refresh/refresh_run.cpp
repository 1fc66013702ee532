#include "program/refresh/refresh_run.h"

#include <thread>

namespace refresh {

template <class Work>
void RefreshRun::Launch(const std::shared_ptr<RefreshRun>& run,
                        std::shared_ptr<CRefreshLink> link, Work work)
{
  std::thread([run, link = std::move(link), work = std::move(work)]() mutable {
    work(*run, *link);
    // The binding goes here when the window gave it up (a stopped run, a closed window): this
    // thread is the only one that used it.
    link.reset();
    run->m_ended.store(true, std::memory_order_release);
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

}  // namespace refresh
