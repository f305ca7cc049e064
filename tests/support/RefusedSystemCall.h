#pragma once

namespace testing_support
{
    /** Makes one system call (by its name: "statx", "getdents64") fail with an error in this
        process from now on, in all its threads and those started later: each call after the first
        `letThrough` ones (counted from here, across the whole process), as an old kernel or a
        sandbox's filter would answer it. It cannot be undone: call it in a ChildRoutine only. False,
        with the reason on standard error, when the filter could not be put in place (Linux 5.5 on).
        Several calls may be refused, a call each; only one of them may let some through.

        A listing that fails part way: open the folder, then refuseSystemCall ("getdents64", EIO, 1)
        right before listing it; the folder needs more entries than one read brings (a 32 KB read
        brings some 800 short names). */
    bool refuseSystemCall (const char* name, int error, int letThrough = 0);
}
