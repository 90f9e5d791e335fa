#include "testkit/tagged_tone.h"

#include <spawn.h>
#include <sys/wait.h>

#include <sstream>

extern char** environ;

namespace testkit {

bool writeTaggedTone(const std::filesystem::path& path, Encoding e, double seconds,
                     const ToneOptions& options, std::string& error) {
    std::ostringstream source;
    source << "sine=frequency=440:sample_rate=" << options.sample_rate << ":duration=" << seconds;
    std::vector<std::string> args = {"ffmpeg",     "-nostdin", "-hide_banner",
                                     "-loglevel",  "error",    "-y",
                                     "-f",         "lavfi",    "-i",
                                     source.str(), "-ac",      std::to_string(options.channels)};
    for (const auto& [key, value] : options.tags)
        args.insert(args.end(), {"-metadata", key + "=" + value});
    static const char* codec[] = {"pcm_s16le", "wmav2", "libmp3lame", "mp2"};
    static const char* format[] = {"wav", "asf", "mp3", "mp2"};
    args.insert(args.end(), {"-c:a", codec[int(e)], "-f", format[int(e)], path.string()});

    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
    pid_t pid = 0;
    const int r = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (r != 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "ffmpeg could not write " + path.string();
        return false;
    }
    return true;
}

}  // namespace testkit
