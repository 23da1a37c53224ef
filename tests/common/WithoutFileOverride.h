// Root passes every permission check on files, and the tests run as root here and in CI. A test that
// needs the refusal a user would meet (a read-only folder, a file of another user) lowers the two
// capabilities that grant the override for as long as this object lives. Capabilities belong to
// a thread on Linux: only the calling thread loses them, and the permitted set keeps them, so they
// are raised again at the end. Without those capabilities (not root) nothing changes.
#pragma once

#if defined(__linux__)
 #include <linux/capability.h>
 #include <sys/syscall.h>
 #include <unistd.h>

class WithoutFileOverride
{
public:
    WithoutFileOverride()
    {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        if (syscall (SYS_capget, &header, saved) != 0)
            return;

        __user_cap_data_struct lowered[2] = { saved[0], saved[1] };
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        isLowered = syscall (SYS_capset, &header, lowered) == 0;
    }

    ~WithoutFileOverride()
    {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        if (isLowered)
            syscall (SYS_capset, &header, saved);
    }

    WithoutFileOverride (const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator= (const WithoutFileOverride&) = delete;

private:
    __user_cap_data_struct saved[2] {};
    bool isLowered = false;
};
#endif
