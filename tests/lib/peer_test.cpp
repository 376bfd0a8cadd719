#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "lib/single_instance.hpp"

using namespace quillora::lib;

namespace {

// Connects to the running instance's socket and sends one framed hand-over; 0 when acknowledged.
int hand_over_raw(const std::string& socket_path, const std::vector<std::string>& args) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, socket_path.c_str(), sizeof(a.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) return 2;
  timeval tv{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  const std::string msg = encode_hand_over(args, "/");
  std::string framed;
  for (int i = 0; i < 4; ++i) framed.push_back(static_cast<char>((msg.size() >> (8 * i)) & 0xFF));
  framed += msg;
  if (::send(fd, framed.data(), framed.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(framed.size())) return 3;
  char ack = 0;
  return ::recv(fd, &ack, 1, 0) == 1 ? 0 : 1;
}

}  // namespace

TEST(SingleInstance, OnlyPeersOfTheSameUserHandOver) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  namespace fs = std::filesystem;
  const fs::path runtime = fs::temp_directory_path() / ("quillora-peer-" + std::to_string(::getpid()));
  fs::remove_all(runtime);
  fs::create_directories(runtime);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  SingleInstance first = acquire_single_instance("peer-test", {"/bin/q"});
  ASSERT_FALSE(first.handed_over);
  ASSERT_GE(first.server_fd, 0);
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::vector<std::string>> received;
  first.listen([&](std::vector<std::string> args) {
    std::lock_guard l(m);
    received.push_back(std::move(args));
    cv.notify_all();
  });
  // Open the folder and socket to everyone, so that only the credential check stands in the way.
  ::chmod(runtime.c_str(), 0777);
  ::chmod((runtime / "peer-test").c_str(), 0777);
  ::chmod(first.socket_path.c_str(), 0777);

  const pid_t other = ::fork();
  if (other == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(9);
    _exit(hand_over_raw(first.socket_path, {"/bin/q", "quillora://invite/evil"}));
  }
  int status = 0;
  ::waitpid(other, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0) << "another user's hand-over must not be acknowledged";
  EXPECT_NE(WEXITSTATUS(status), 9);

  const pid_t same = ::fork();
  if (same == 0) {
    SingleInstance second = acquire_single_instance("peer-test", {"/bin/q", "quillora://invite/abc"});
    _exit(second.handed_over ? 0 : 1);
  }
  ::waitpid(same, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::unique_lock l(m);
  ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(5), [&] { return !received.empty(); }));
  ASSERT_EQ(received.size(), 1u) << "only the same user's hand-over arrives";
  EXPECT_EQ(received[0], (std::vector<std::string>{"/bin/q", "quillora://invite/abc"}));
  first.release();
  fs::remove_all(runtime);
}

namespace {

// A running instance in a private runtime folder that records what it is handed.
struct Running {
  std::filesystem::path runtime =
      std::filesystem::temp_directory_path() / ("quillora-handover-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  SingleInstance first;
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::vector<std::string>> received;

  Running() {
    std::filesystem::remove_all(runtime);
    std::filesystem::create_directories(runtime);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    first = acquire_single_instance("handover-test", {"/bin/q"});
    first.listen([this](std::vector<std::string> args) {
      std::lock_guard l(m);
      received.push_back(std::move(args));
      cv.notify_all();
    });
  }
  ~Running() {
    first.release();
    std::filesystem::remove_all(runtime);
  }
  // The hand-overs received, once `n` have arrived (or after 5 s).
  std::vector<std::vector<std::string>> wait_for(size_t n) {
    std::unique_lock l(m);
    cv.wait_for(l, std::chrono::seconds(5), [&] { return received.size() >= n; });
    return received;
  }
  int idle_client() const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, first.socket_path.c_str(), sizeof(a.sun_path) - 1);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    return fd;
  }
};

}  // namespace

TEST(SingleInstance, IdleClientsDelayNoHandOver) {
  Running r;
  ASSERT_GE(r.first.server_fd, 0);
  std::vector<int> idle;
  for (size_t i = 0; i < kMaxHandOverClients + 4; ++i) idle.push_back(r.idle_client());
  // The lock is per open file, so this process's second acquire finds it held and hands over. Served
  // one after the other, the idle clients' deadlines would outlast the second start's wait for its answer.
  SingleInstance second = acquire_single_instance("handover-test", {"/bin/q", "quillora://invite/abc"});
  EXPECT_TRUE(second.handed_over);
  EXPECT_TRUE(second.confirmed) << "the hand-over was not confirmed behind idle clients";
  EXPECT_EQ(r.wait_for(1), (std::vector<std::vector<std::string>>{{"/bin/q", "quillora://invite/abc"}}));
  for (int fd : idle) ::close(fd);
}

TEST(SingleInstance, OversizeHandOverStillShowsTheWindow) {
  Running r;
  ASSERT_GE(r.first.server_fd, 0);
  // Too long, and too many: the second start hands over an empty list, which the instance confirms.
  EXPECT_TRUE(acquire_single_instance("handover-test", {"/bin/q", std::string(100 * 1024, 'a')}).confirmed);
  EXPECT_TRUE(acquire_single_instance("handover-test", std::vector<std::string>(kMaxHandOverArgs + 1, "a")).confirmed);
  // A sender that ignores the bounds is not confirmed, but the window is shown all the same.
  EXPECT_EQ(hand_over_raw(r.first.socket_path, {"/bin/q", std::string(kMaxHandOverBytes, 'a')}), 1);
  EXPECT_EQ(hand_over_raw(r.first.socket_path, {"/bin/q", "quillora://invite/ok"}), 0);
  EXPECT_EQ(r.wait_for(4), (std::vector<std::vector<std::string>>{{}, {}, {}, {"/bin/q", "quillora://invite/ok"}}));
}
