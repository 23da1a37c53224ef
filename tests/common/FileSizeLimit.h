// A full disk, as the writer sees it, without root or a real full disk: the work runs in a child
// process whose file-size limit (RLIMIT_FSIZE) stops every write past the limit with EFBIG (the
// signal that would end the process instead is ignored). A write that crosses the limit is cut
// short, exactly as on a disk that fills up part way through.
#pragma once

#include <juce_core/juce_core.h>

#if ! JUCE_WINDOWS
 #include <csignal>
 #include <functional>
 #include <sys/resource.h>
 #include <sys/wait.h>
 #include <unistd.h>

namespace filesizelimit
{
/** Runs work in a forked child whose files cannot grow past limitBytes and returns the child's
    exit code (work's result), or -1 when the child did not end normally. The child leaves through
    _exit, so no test-binary clean-up runs in it. */
inline int runWithLimit (rlim_t limitBytes, const std::function<int()>& work)
{
    const auto child = fork();
    if (child < 0)
        return -1;

    if (child == 0)
    {
        std::signal (SIGXFSZ, SIG_IGN);
        const rlimit limit { limitBytes, limitBytes };
        if (setrlimit (RLIMIT_FSIZE, &limit) != 0)
            _exit (100);

        _exit (work());
    }

    int status = 0;
    if (waitpid (child, &status, 0) != child || ! WIFEXITED (status))
        return -1;

    return WEXITSTATUS (status);
}
} // namespace filesizelimit
#endif
