/*
 * Runs a program directly with posix_spawn, with its standard output and standard error sent to
 * two scratch files. runCommand waits for the child to exit, reads both files into a CommandResult
 * and deletes them. SpawnArguments supplies the argv array, whose strings must stay alive until
 * the spawn has happened.
 */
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

/** A program and its arguments as posix_spawn takes them: a null-terminated array over strings
    this object keeps. */
class SpawnArguments
{
public:
    explicit SpawnArguments (const juce::StringArray& programAndArgs)
    {
        for (const auto& a : programAndArgs)
            storage.push_back (a.toStdString());

        for (auto& s : storage)
            pointers.push_back (s.data());
        pointers.push_back (nullptr);
    }

    /* Copying is deleted because a copy's pointers would still point into the source object's
       strings. */
    SpawnArguments (const SpawnArguments&) = delete;
    SpawnArguments& operator= (const SpawnArguments&) = delete;

    const char* program() const { return pointers.front(); }
    char* const* get() const { return pointers.data(); }

private:
    std::vector<std::string> storage;
    std::vector<char*> pointers;
};

inline CommandResult runCommand (const juce::String& program, const juce::StringArray& args)
{
    const auto scratch = juce::File::createTempFile ("run");
    const auto outFile = scratch.withFileExtension (".out"), errFile = scratch.withFileExtension (".err");

    juce::StringArray programAndArgs (program);
    programAndArgs.addArray (args);
    const SpawnArguments argv (programAndArgs);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    CommandResult result;
    pid_t pid = 0;

    /* posix_spawn does not search PATH, so the program must be given as a path. When spawning
       fails the exit code stays -1 and both texts come back empty. */
    if (posix_spawn (&pid, argv.program(), &actions, nullptr, argv.get(), environ) == 0)
    {
        int status = 0;
        waitpid (pid, &status, 0);
        /* A child killed by a signal reports 128 plus the signal number, as shells do: SIGKILL
           gives 137. */
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }

    posix_spawn_file_actions_destroy (&actions);
    result.out = outFile.loadFileAsString();
    result.err = errFile.loadFileAsString();
    outFile.deleteFile();
    errFile.deleteFile();
    return result;
}
