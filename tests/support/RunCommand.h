#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

/** Runs a program with arguments (no shell), waits, and returns its exit status and what it
    printed on each stream. */
struct CommandResult
{
    int exitCode = -1;
    juce::String out, err;
};

inline CommandResult runCommand (const juce::String& program, const juce::StringArray& args)
{
    const auto scratch = juce::File::createTempFile ("run");
    const auto outFile = scratch.withFileExtension (".out"), errFile = scratch.withFileExtension (".err");

    std::vector<std::string> storage { program.toStdString() };
    for (const auto& a : args)
        storage.push_back (a.toStdString());

    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    CommandResult result;
    pid_t pid = 0;

    if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
    {
        int status = 0;
        waitpid (pid, &status, 0);
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }

    posix_spawn_file_actions_destroy (&actions);
    result.out = outFile.loadFileAsString();
    result.err = errFile.loadFileAsString();
    outFile.deleteFile();
    errFile.deleteFile();
    return result;
}
