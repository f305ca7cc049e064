#include "RefusedSystemCall.h"

#include <seccomp.h>
#include <linux/seccomp.h>

#include <cstdio>
#include <thread>
#include <unistd.h>

namespace testing_support
{
    bool refuseSystemCall (const char* name, int error, int letThrough)
    {
        const auto call = seccomp_syscall_resolve_name (name);
        const auto filter = seccomp_init (SCMP_ACT_ALLOW);

        // Where some calls go through, the kernel hands each such call to a thread of this
        // process, which counts them: a filter alone keeps no count. A process has one such
        // thread at most; a filter that refuses every call needs none, so several can be refused.
        const auto counted = letThrough > 0;
        const auto installed = call != __NR_SCMP_ERROR && filter != nullptr
                            && seccomp_attr_set (filter, SCMP_FLTATR_CTL_TSYNC, 1) == 0
                            && seccomp_rule_add (filter, counted ? SCMP_ACT_NOTIFY : SCMP_ACT_ERRNO ((unsigned) error), call, 0) == 0
                            && seccomp_load (filter) == 0;
        const auto listener = installed && counted ? ::dup (seccomp_notify_fd (filter)) : -1;
        seccomp_release (filter);

        if (! installed || (counted && listener < 0))
        {
            std::fprintf (stderr, "no filter refusing %s\n", name);
            return false;
        }

        if (! counted)
            return true;

        std::thread ([listener, error, letThrough]
        {
            seccomp_notif* request = nullptr;
            seccomp_notif_resp* response = nullptr;
            seccomp_notify_alloc (&request, &response);

            for (int answered = 0;;)
            {
                // The kernel takes only a cleared request. A failed wait (interrupted, or its caller
                // gone) heard no call.
                *request = {};

                if (seccomp_notify_receive (listener, request) != 0)
                    continue;

                *response = {};
                response->id = request->id;

                if (answered++ < letThrough)
                    response->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
                else
                    response->error = -error;

                seccomp_notify_respond (listener, response);
            }
        }).detach();

        return true;
    }
}
