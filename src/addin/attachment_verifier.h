#pragma once
// The attachment check's verification of Office copies, on a bounded pool of threads: a copy
// is opened where the check saves it (its zip directory read), so that its name can go at
// once, and every part its host reads to open it whole is verified later (VerifyOpensWhole)
// from the file opened then, on a pool thread or on the calling thread, whichever comes to
// it first. The pool's threads touch nothing but the packages handed to them: the mail, the
// user interface and the module state stay with the calling thread.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "office/common/package.h"
#include "os/text.h"

namespace addin {

class TAttachmentVerifier {
 public:
  static constexpr size_t kVerifyingBytes = 256u * 1024 * 1024;

  // threads: how many threads may verify besides the calling thread (0: it alone does);
  // they start as verifications come, up to that number.
  explicit TAttachmentVerifier(unsigned threads);
  // Waits for the verifications under way; those not begun are dropped.
  ~TAttachmentVerifier();
  TAttachmentVerifier(const TAttachmentVerifier&) = delete;
  TAttachmentVerifier& operator=(const TAttachmentVerifier&) = delete;

  // Opens the copy as a package of app (Package::FromFile: errors reach the caller) and
  // queues its verification; answers its ticket.
  size_t Add(const os::Text& copyFile, office::ooxml::OfficeApp app);
  // Whether the copy of the ticket opens whole: its verification is run here when no thread
  // has begun it yet, else waited for. Any failure (an exception of any kind) answers false.
  bool OpensWhole(size_t ticket);

  // The threads a check uses: one less than the machine's hardware threads (the calling
  // thread verifies too), at least one.
  static unsigned DefaultThreads();

 private:
  struct TJob;
  void Work();
  static void Run(TJob& job);
  bool MayBeginNext() const;  // lock_ held

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<TJob>> jobs_;
  size_t next_ = 0;  // the first job not yet begun (jobs begin in order)
  size_t running_ = 0, runningBytes_ = 0;  // jobs the threads are verifying
  bool stop_ = false;
  unsigned maxThreads_;
  std::vector<std::thread> threads_;
};

}  // namespace addin
