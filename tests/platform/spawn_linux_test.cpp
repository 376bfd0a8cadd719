/*
 * Starts real child processes from small shell scripts in a temporary folder and checks what they
 * saw: arguments, working folder, an open descriptor and PATH. A detached child may still run
 * after the call that started it, so its test polls for output containing END and then for the
 * child's removal from /proc. The opener test reads its file at once, so open must return only
 * after the opener has finished.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

#include "../temp_dir.hpp"
#include "platform/spawn.hpp"
#include "platform/url_opener.hpp"

using namespace quillora::platform;
using quillora::test_files::read_text;
using quillora::test_files::TempDir;

namespace {

// Polls until the file exists and is non-empty; the child writes it last.
std::string wait_for_file(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    const std::string text = read_text(path);
    // END and the final newline show that the script has finished writing; a partly written file
    // is read again, for up to 500 x 20 ms = 10 seconds.
    if (!text.empty() && text.back() == '\n' && text.find("END") != std::string::npos) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return read_text(path);
}

void write_script(const std::string& path, const std::string& body) {
  // The temporary stream closes at the end of this statement, which matters because Linux refuses
  // to execute a file that is still open for writing.
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
}

// Whether the process is gone entirely (exited and reaped), polling a while.
bool reaped(pid_t pid) {
  // A child that has exited but was not waited for keeps its /proc entry, so only a missing entry
  // proves that it was reaped.
  const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
  for (int i = 0; i < 500; ++i) {
    if (::access(stat.c_str(), F_OK) != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

TEST(LinuxSpawner, ExactArgvInTheFolderWithNoLeaksOrZombies) {
  TempDir dir;
  const std::string out = dir / "out.txt";
  const std::string program = dir / "Steam dir/steam.sh";
  dir.mkdir("Steam dir");
  // Writes its pid, working folder, each argument on its own line and whether descriptor 50 came along.
  write_script(program, "exec > '" + out +
                            "'\necho \"$$\"\npwd\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
                            "if [ -e /proc/$$/fd/50 ]; then echo leaked; else echo clean; fi\necho END\n");
  // A descriptor opened without close-on-exec elsewhere in the host must not reach the child.
  const int stray = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 0);
  // dup2 leaves close-on-exec off on 50, so the child inherits it unless the spawner closes it.
  ASSERT_EQ(::dup2(stray, 50), 50);
  ::close(stray);
  // A shell would split or expand the last two; they arrive unchanged only when passed on as argv.
  const std::vector<std::string> args = {"-applaunch", "440", "+connect", "[fd00::a]:27015", "two words", "$HOME;`x`"};
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  auto started = linux_spawner().spawn_detached(argv, dir / "Steam dir");
  ::close(50);
  ASSERT_TRUE(started.ok()) << started.error();
  std::istringstream lines(wait_for_file(out));
  std::string pid, cwd, line;
  std::getline(lines, pid);
  std::getline(lines, cwd);
  EXPECT_EQ(cwd, dir / "Steam dir");
  std::vector<std::string> got;
  while (std::getline(lines, line) && line.front() == '[') got.push_back(line.substr(1, line.size() - 2));
  EXPECT_EQ(got, args);
  // The loop stopped at the first line without a bracket, so line now holds the descriptor
  // verdict.
  EXPECT_EQ(line, "clean");
  EXPECT_TRUE(reaped(static_cast<pid_t>(std::stol(pid)))) << "the finished child stayed a zombie";
}

TEST(LinuxSpawner, StartFailuresGiveErrorKinds) {
  TempDir dir;
  dir.write("plain.sh", "#!/bin/sh\n");  // not executable
  write_script(dir / "ok.sh", "exit 0\n");
  DetachedSpawner& spawner = linux_spawner();
  EXPECT_EQ(spawner.spawn_detached({dir / "missing.sh"}, dir.path()).error(), "entity not found");
  EXPECT_EQ(spawner.spawn_detached({dir / "plain.sh"}, dir.path()).error(), "permission denied");
  // A missing folder gives the same text as a missing program.
  EXPECT_EQ(spawner.spawn_detached({dir / "ok.sh"}, dir / "no such folder").error(), "entity not found");
  EXPECT_EQ(spawner.spawn_detached({}).error(), "invalid input parameter");
  // Not searched on PATH: a bare name is a path relative to the folder.
  EXPECT_EQ(spawner.spawn_detached({"sh", "-c", "exit 0"}, dir.path()).error(), "entity not found");
  EXPECT_EQ(io_error_kind_text(EINVAL), "invalid input parameter");
}

TEST(LinuxUrlOpener, RunsTheOpenerByArgv) {
  TempDir dir;
  const std::string out = dir / "opened.txt";
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path ? old_path : "";
  // PATH decides which opener is found. The scripts name /bin/sh in full and use only shell
  // built-ins, so they still run with PATH cut down to one folder.
  auto with_path = [&](const std::string& path, const std::function<void()>& body) {
    ::setenv("PATH", path.c_str(), 1);
    body();
    ::setenv("PATH", saved.c_str(), 1);
  };
  dir.mkdir("good");
  write_script(dir / "good/xdg-open", "printf '%s\\n' \"$#\" \"$1\" END > '" + out + "'\n");
  dir.mkdir("bad");
  write_script(dir / "bad/xdg-open", "exit 3\n");
  dir.mkdir("gio-only");
  write_script(dir / "gio-only/gio", "printf '%s\\n' \"$1\" \"$2\" END > '" + out + "'\n");
  dir.mkdir("empty");
  UrlOpener& opener = linux_url_opener();
  const std::string url = "steam://run/440//+connect%20[fd00::a]:27015/";
  with_path(dir / "good", [&] { EXPECT_EQ(opener.open(url), kUrlOpened); });
  EXPECT_EQ(read_text(out), "1\n" + url + "\nEND\n");
  with_path(dir / "bad", [&] { EXPECT_EQ(opener.open(url), kUrlNoAssociation); });
  // With no xdg-open in the folder, gio is started instead, with "open" before the link.
  with_path(dir / "gio-only", [&] { EXPECT_EQ(opener.open(url), kUrlOpened); });
  EXPECT_EQ(read_text(out), "open\n" + url + "\nEND\n");
  with_path(dir / "empty", [&] { EXPECT_EQ(opener.open(url), kUrlNoAssociation); });
  EXPECT_TRUE(url_opened(kUrlOpened));
  EXPECT_FALSE(url_opened(32));
}
