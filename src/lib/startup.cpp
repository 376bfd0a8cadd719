/*
 * Brings the program up in a fixed order, runs its event loop and turns the outcome into an exit
 * code. The context comes first, because its identifier names the single instance, the data folder
 * and the Studio's secret-service entries. Plug-ins and hooks must be handed to the shell when it
 * is built, yet some of them need objects that are created from the finished shell. They therefore
 * reach those through pointers that are filled in between the build and the loop. A start that
 * hands its arguments over returns before any plug-in, Studio or window exists.
 */
#include "lib/startup.hpp"

#include <pthread.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "config/app_config.hpp"
#include "config/build_settings.hpp"
#include "config/embedded.hpp"
#include "lib/deep_link.hpp"
#include "lib/dispatcher.hpp"
#include "lib/env_rule.hpp"
#include "lib/resource_policy.hpp"
#include "lib/runtime.hpp"
#include "lib/single_instance.hpp"
#include "lib/window_behaviour.hpp"
#include "platform/process_api.hpp"
#include "platform/start_trace.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/plugins/store.hpp"
#include "shell/shell.hpp"
#include "studio/platform_linux.hpp"
#include "updater/updater.hpp"

namespace quillora::lib {

namespace {

// Passed to pthreads in bytes: 8 * 1024 * 1024 = 8388608.
constexpr size_t kContextStack = 8 * 1024 * 1024;

// Lives on the stack of `run`. The builder thread writes it and `run` reads it only after the
// join, so it needs no lock.
struct ContextJob {
  std::optional<config::AppContext> context;
  std::string failure;
};

// An exception that left a thread's entry would end the program, so both handlers turn it into
// text for `run` to print.
void* context_builder_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
#ifdef QUILLORA_TEST_HOOKS
    if (std::getenv("QUILLORA_TEST_FAIL_CONTEXT")) throw std::runtime_error("test hook: context builder failed");
#endif
    job->context = config::build_app_context(embedded::script_hashes());
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

std::filesystem::path home_path(const char* xdg_var, const char* fallback) {
  // Only an absolute value counts. With XDG_DATA_HOME=data and HOME=/home/a the result is
  // /home/a/.local/share; an empty value is passed over the same way, as its first character is
  // the terminator.
  if (const char* v = std::getenv(xdg_var); v && *v == '/') return v;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "/tmp") / fallback;
}

// A setting of the build; test builds may replace it through the environment.
std::string setting(const char* value, [[maybe_unused]] const char* test_variable) {
#ifdef QUILLORA_TEST_HOOKS
  if (const char* v = std::getenv(test_variable)) return v;
#endif
  return value;
}

// The Studio host with its Linux backends. Test builds may put the engine in another folder.
studio::Studio* make_studio(const std::filesystem::path& data_dir, const std::string& identifier) {
  // A callable, not a path: the link is read when the Studio asks for it, and a failed read
  // becomes an error result instead of an exception.
  auto executable_path = []() -> Result<std::string> {
#ifdef QUILLORA_TEST_HOOKS
    if (const char* dir = std::getenv("QUILLORA_TEST_STUDIO_DIR"))
      return (std::filesystem::path(dir) / "quillora").string();
#endif
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return fail(studio::os_error_text(ec.value()));
    return path.string();
  };
  // None of these backends is deleted here. The services receive them by dereferenced pointer, so
  // they have to stay alive as long as the Studio does.
  auto* verifier = new studio::CmsSignatureVerifier(setting(build::kStudioTrustStore, "QUILLORA_TEST_STUDIO_TRUST"));
  auto* launcher = new studio::LinuxProcessLauncher(new studio::SystemdUserScopes("Quillora Studio engine"));
  auto* channels = new studio::LinuxChannelFactory(studio::LinuxChannelFactory::default_folder());
  auto* clock = new studio::SystemClock();
  auto* random = new studio::SystemRandom();
  auto* values = new studio::JsonValueStore(data_dir / "studio.json");
  auto* protector = new studio::SecretServiceProtector(identifier);
  auto* credentials = new studio::SecretServiceCredentials(identifier);
  studio::StudioServices services(executable_path, *verifier, *launcher, *channels, *clock, *random, *values,
                                  *protector, *credentials);
  services.capability_key = setting(build::kStudioCapabilityKey, "QUILLORA_TEST_STUDIO_KEY");
  services.binding_entropy = build::kStudioBindingEntropy;
  services.browser_sources_dir = data_dir / config::kBrowserSourcesFolder;
  services.host_pid = static_cast<int>(::getpid());
  auto* made = new studio::Studio(std::move(services));
  // Seeds the source ids from the clock. `run` reads this seed as the limit of its sweep: with a
  // seed of 1000, `source-900` and `source-1000` are removed while `source-1001` stays.
  made->state.last_source_id = clock->unix_nanoseconds();
  return made;
}

}  // namespace

// Returns 101 when a startup step fails, 0 after handing over to a running instance, and otherwise
// the code of the event loop.
int run(int argc, char** argv) {
  platform::start_mark("run");
  // 1. Colour profile of the web view (inert for this engine, but the rule holds).
  const char* raw = std::getenv(kBrowserArgsVariable);
  // An unset variable is passed as nullopt, which keeps it distinct from one that is set but
  // empty. The result is written back before this function starts its first thread, since changing
  // the environment while another thread reads it is not safe.
  const std::string value = color_profile_arguments(raw ? std::optional<std::string>(raw) : std::nullopt);
  if (::setenv(kBrowserArgsVariable, value.c_str(), 1) != 0) {
    std::fprintf(stderr, "failed to set environment variable %s to %s\n", kBrowserArgsVariable, value.c_str());
    return 101;
  }
  shell::Shell::prepare_environment();

  // 2. The built-in context on its own thread with an 8 MiB stack, joined at once.
  ContextJob job;
  // Plain pthreads are used because std::thread offers no way to choose a stack size.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  // pthread_create returns its error number and does not set errno, hence strerror(err).
  if (const int err = pthread_create(&thread, &attr, context_builder_thread, &job); err != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(err));
    return 101;
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  // Tests the context and not the text, because an exception may carry an empty message.
  if (!job.context) {
    std::fprintf(stderr, "creating the generated application context failed: %s\n", job.failure.c_str());
    return 101;
  }
  config::AppContext context = std::move(*job.context);
  platform::start_mark("context-built");

  // 3. Single instance: a second start hands its arguments over and ends.
  std::vector<std::string> args(argv, argv + argc);
  // Has to come before the plug-ins, the Studio and the folder sweep, so that a second start
  // touches none of them.
  auto instance = acquire_single_instance(context.package.identifier, args);
  if (instance.handed_over) return 0;
  platform::start_mark("single-instance-checked");

  // 4. The deep-link plug-in's current link from our own arguments.
  static CurrentLinks links;
  if (auto url = deep_link_from_args(args, context.deep_link_schemes)) links.replace(*url);

  const auto data_dir = home_path("XDG_DATA_HOME", ".local/share") / context.package.identifier;
  const auto config_dir = home_path("XDG_CONFIG_HOME", ".config");
  std::error_code exe_ec;
  const std::string executable = std::filesystem::read_symlink("/proc/self/exe", exe_ec).string();

  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(std::make_unique<shell::StorePlugin>(data_dir, shell::ui_thread_timers()));
  // The updater ends the program through the shell once the verified installer runs.
  static shell::Shell* exit_target = nullptr;
  updater::UpdaterOptions update_options;
  // Needs no capture because `exit_target` is static. It is null until the shell is built, and an
  // exit requested before then goes straight to std::exit.
  update_options.exit = [](int code) {
    if (exit_target)
      exit_target->request_exit(code);
    else
      std::exit(code);
  };
  auto update_plugin = std::make_unique<updater::UpdaterPlugin>(context.updater.endpoint, context.updater.pubkey,
                                                                context.package.version, std::move(update_options));
  // Taken before the move below. Moving the unique_ptr leaves the plug-in at its address, so the
  // pointer holds while the list owns it.
  auto* update_handles = update_plugin.get();
  plugins.push_back(std::move(update_plugin));
  plugins.push_back(std::make_unique<updater::ResourcesPlugin>(std::vector<std::function<bool(std::uint64_t)>>{
      [update_handles](std::uint64_t rid) { return update_handles->close(rid); }}));
  plugins.push_back(
      shell::make_process_plugin(platform::linux_spawner(), executable, [&instance] { instance.release(); }));
  plugins.push_back(shell::make_notification_plugin(context.package.product_name, build::kDesktopIcon));
  plugins.push_back(shell::make_deep_link_plugin([] { return links.get(); }));
  plugins.push_back(shell::make_opener_plugin(platform::linux_url_opener()));
  plugins.push_back(shell::make_autostart_plugin(config_dir / "autostart", context.package.product_name, executable));

  platform::start_mark("plugins-made");
  // Objects that live until the process ends (detached threads may still use them).
  studio::Studio* studio = make_studio(data_dir, context.package.identifier);
  auto* runtime = new Runtime(2, 512);
  // Empty until the shell exists. The hooks capture these variables by reference, not their
  // present null values, so each one must be set before the event loop can raise a hook that uses
  // it.
  shell::Shell* shell_ptr = nullptr;
  ResourcePolicy* policy = nullptr;
  WindowBehaviour* behaviour = nullptr;
  DispatcherServices* services = nullptr;

  shell::Hooks hooks;
  hooks.is_own_command = is_own_command;
  hooks.invoke = [&services](IpcCall call) { return command_dispatcher(std::move(call), *services); };
  // True tells the shell that the close was prevented. Every event other than a close request is
  // handled as focus.
  hooks.window_event = [&behaviour](const std::string& label, shell::WindowEvent e) {
    if (e == shell::WindowEvent::CloseRequested) return behaviour->on_close_requested(label);
    behaviour->on_focused(label);
    return false;
  };
  const std::string sources_dir = (data_dir / config::kBrowserSourcesFolder).string();
  // Sources of this run have ids above this one: the sweep leaves their folders alone.
  const int64_t newest_swept = studio->state.last_source_id.load();
  hooks.setup = [&shell_ptr, &behaviour, sources_dir, newest_swept]() -> Result<void> {
    // Captures copies, because the detached thread can outlast this hook and `run` itself.
    // Deleting old folders there keeps slow disk work out of the setup.
    start_detached_thread([sources_dir, newest_swept] { purge_browser_sources(sources_dir, newest_swept); });
    std::vector<shell::TrayItem> items;
    for (const auto& item : kTrayItems) items.push_back({item.id, item.label});
    shell_ptr->create_tray(
        items, [&behaviour](const std::string& id) { behaviour->on_tray_menu_event(id); },
        [&behaviour] { behaviour->on_tray_icon_event(TrayIconEvent::LeftUp); });
    return {};
  };

  platform::start_mark("studio-made");
  // 5. Build the application and run its event loop.
  auto built = shell::Shell::build(argc, argv, context, std::move(plugins), std::move(hooks));
  if (!built) {
    std::fprintf(stderr, "error while running Quillora: %s\n", built.error().c_str());
    return 101;
  }
  std::unique_ptr<shell::Shell> shell = std::move(*built);
  shell_ptr = shell.get();
  exit_target = shell_ptr;
  // From here the order follows the dependencies: the behaviour needs the policy, and the
  // dispatcher services need the policy, the runtime and the Studio.
  policy = new ResourcePolicy(*shell, platform::linux_process_api(), start_detached_thread,
                              [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
  behaviour = new WindowBehaviour(*shell, *policy);
  studio->services.windows = &shell->native_windows();
  services = new DispatcherServices{*policy, *runtime, *studio, steam::linux_steam()};
  services->file_hashes = new FileHashes(shell->page_files(),
                                         [runtime](std::function<void()> job) { return runtime->spawn_blocking(job); });
  const std::vector<std::string> schemes = context.deep_link_schemes;
  // Registered only now, since the callback copies the `behaviour` pointer and would otherwise
  // keep a null one.
  instance.listen([shell_ptr, behaviour, schemes](std::vector<std::string> handed) {
    // On the UI thread: the link (if any), then the window in every case.
    shell_ptr->post(
        [handed = std::move(handed), behaviour, schemes] { behaviour->on_second_instance(handed, schemes, links); });
  });
  platform::start_mark("services-made");
  // Blocks until the loop ends. The code is kept in a local because the instance is released and
  // the shell destroyed before it is returned.
  const int code = shell->run();
  instance.release();
  shell.reset();  // the web profile is flushed to disk here
  return code;
}

}  // namespace quillora::lib
