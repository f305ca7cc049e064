/* vantrel-slowfs SOURCE MOUNTPOINT DELAY_MS [nolinks] [log=FILE] [kill=N] [stall=N] [stallat=PATH] [eio=PATH] [cache=S]
   Shows the folder SOURCE at MOUNTPOINT, each operation (a look-up, a listing, an open, a read, a
   write...) answered after DELAY_MS, as a network home on a slow link answers. With "nolinks" it
   answers as user-space file systems without hard links often do: a new link is refused as a
   read-only file system would, and a rename with flags as unknown. With "log=FILE" it writes a line
   to FILE as each operation arrives: the asking thread's id, the operation's name and its path
   ("4711 getattr /a.xml"). With "kill=N" the process that asks the N-th operation is killed
   (SIGKILL) as it asks; that operation is still carried out, as a drive finishes what it was sent.
   With "stall=N" the folder stalls as the N-th operation arrives, as SIGUSR1 does (below), so that
   something else can happen between two operations of an action. Only operations of other
   processes than the one that started the tool are counted: that one looks at the mount point to
   see it in place. With "stallat=PATH" the folder stalls as the first operation on PATH ("/a.xml")
   arrives, whoever asks it. With "eio=PATH" a look at PATH ("/a.xml") fails with an I/O error. With
   "cache=S" the kernel keeps names and attributes it was told for S seconds, as network drives'
   clients do, so that a change made in SOURCE meanwhile is not seen through the mount; without it
   every look-up asks again.
   SIGUSR1 stalls the folder: operations then wait until SIGUSR2, and the log says so ("4711
   stalled /a.xml") as each begins to wait. Runs in the foreground
   until unmounted or sent SIGTERM; prints "mounted" once the mount is in place. Needs /dev/fuse and
   root (or fusermount3). Test tooling only. */

#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <fuse.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static char source[PATH_MAX];
static long delayMs;
static int refusesLinks;
static int logFd = -1;
static long killAt, stallAt, cacheSeconds;
static char failingPath[PATH_MAX], stallPath[PATH_MAX];
static atomic_long requests;
static pid_t mounter;
static atomic_int stalled, stalledAtPath;

/* The process a thread belongs to. */
static pid_t processOf(pid_t thread)
{
    char path[64], line[256];
    snprintf(path, sizeof path, "/proc/%d/status", (int) thread);
    FILE* status = fopen(path, "r");
    pid_t process = -1;
    while (status != NULL && process < 0 && fgets(line, sizeof line, status) != NULL)
        if (strncmp(line, "Tgid:", 5) == 0)
            process = (pid_t) atol(line + 5);
    if (status != NULL)
        fclose(status);
    return process;
}

/* One line to the log, written whole in one call, so that the lines of concurrent requests never
   mix. A line names the thread that asked (the kernel's id of the thread). */
static void log_line(pid_t asker, const char* what, const char* path)
{
    if (logFd < 0)
        return;
    char line[PATH_MAX + 64];
    const int length = snprintf(line, sizeof line, "%d %s %s\n", (int) asker, what, path != NULL ? path : "-");
    if (length > 0 && write(logFd, line, (size_t) length < sizeof line ? (size_t) length : sizeof line - 1) < 0)
        logFd = -1;
}

/* A request as it arrives: logged, and counted for "kill=N". */
static void note(const char* operation, const char* path)
{
    const pid_t asker = fuse_get_context()->pid;
    log_line(asker, operation + 5, path);

    if (stallPath[0] != 0 && path != NULL && strcmp(path, stallPath) == 0 && ! atomic_exchange(&stalledAtPath, 1))
        atomic_store(&stalled, 1);

    if ((killAt > 0 || stallAt > 0) && asker > 0 && processOf(asker) != mounter)
    {
        const long request = atomic_fetch_add(&requests, 1) + 1;
        if (request == killAt)
            kill(asker, SIGKILL);
        if (request == stallAt)
            atomic_store(&stalled, 1);
    }
}

static void sleep_ms(long ms)
{
    struct timespec t = { ms / 1000, (ms % 1000) * 1000000L };
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {}
}

static void wait_a_while(const char* path)
{
    sleep_ms(delayMs);
    if (atomic_load(&stalled))
        log_line(fuse_get_context()->pid, "stalled", path);
    while (atomic_load(&stalled))
        sleep_ms(1);
}

/* SIGUSR1 and SIGUSR2 are taken here, on a thread of their own, never by a handler: one would
   interrupt the file system's own loop, and restarting what it waits in could make it miss its end. */
static void* answer_stall_signals(void* signals)
{
    for (int signal; sigwait((const sigset_t*) signals, &signal) == 0;)
        atomic_store(&stalled, signal == SIGUSR1);
    return NULL;
}

/* The path under the source folder, after the delay. */
static const char* real(const char* operation, const char* path, char* buffer)
{
    note(operation, path);
    wait_a_while(path);
    snprintf(buffer, PATH_MAX, "%s%s", source, path);
    return buffer;
}

#define REAL(p) char p##Buffer[PATH_MAX]; const char* p##Real = real(__func__, p, p##Buffer)
#define WAIT() (note(__func__, path), wait_a_while(path))
#define ANSWER(call) return (call) < 0 ? -errno : 0

static void* slow_init(struct fuse_conn_info* conn, struct fuse_config* cfg)
{
    (void) conn;
    cfg->use_ino = 1;
    cfg->entry_timeout = cfg->attr_timeout = (double) cacheSeconds;
    cfg->negative_timeout = 0;
    cfg->direct_io = 1;                                                    /* every read asks again */
    printf("mounted\n");
    fflush(stdout);
    return NULL;
}

static int slow_getattr(const char* path, struct stat* st, struct fuse_file_info* fi)
{
    (void) fi;
    REAL(path);
    if (strcmp(path, failingPath) == 0)
        return -EIO;
    ANSWER(lstat(pathReal, st));
}

static int slow_readlink(const char* path, char* buffer, size_t size)
{
    REAL(path);
    const ssize_t length = readlink(pathReal, buffer, size - 1);
    if (length < 0)
        return -errno;
    buffer[length] = 0;
    return 0;
}

static int slow_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
                        struct fuse_file_info* fi, enum fuse_readdir_flags flags)
{
    (void) offset; (void) fi; (void) flags;
    REAL(path);
    DIR* dir = opendir(pathReal);
    if (dir == NULL)
        return -errno;

    for (struct dirent* entry; (entry = readdir(dir)) != NULL;)
    {
        struct stat st;
        memset(&st, 0, sizeof st);
        st.st_ino = entry->d_ino;
        st.st_mode = (mode_t) DTTOIF(entry->d_type);
        if (fill(buffer, entry->d_name, &st, 0, 0))
            break;
    }

    closedir(dir);
    return 0;
}

static int slow_mknod(const char* path, mode_t mode, dev_t rdev)  { REAL(path); ANSWER(S_ISFIFO(mode) ? mkfifo(pathReal, mode) : mknod(pathReal, mode, rdev)); }
static int slow_mkdir(const char* path, mode_t mode)              { REAL(path); ANSWER(mkdir(pathReal, mode)); }
static int slow_unlink(const char* path)                          { REAL(path); ANSWER(unlink(pathReal)); }
static int slow_rmdir(const char* path)                           { REAL(path); ANSWER(rmdir(pathReal)); }
static int slow_chmod(const char* path, mode_t mode, struct fuse_file_info* fi)  { (void) fi; REAL(path); ANSWER(chmod(pathReal, mode)); }
static int slow_chown(const char* path, uid_t u, gid_t g, struct fuse_file_info* fi) { (void) fi; REAL(path); ANSWER(lchown(pathReal, u, g)); }
static int slow_truncate(const char* path, off_t size, struct fuse_file_info* fi)
{
    if (fi != NULL)
    {
        WAIT();
        ANSWER(ftruncate((int) fi->fh, size));
    }
    REAL(path);
    ANSWER(truncate(pathReal, size));
}

static int slow_symlink(const char* target, const char* path)     { REAL(path); ANSWER(symlink(target, pathReal)); }

static int slow_rename(const char* from, const char* to, unsigned int flags)
{
    REAL(from);
    if (refusesLinks && flags != 0)
        return -EINVAL;
    char toBuffer[PATH_MAX];
    snprintf(toBuffer, PATH_MAX, "%s%s", source, to);
    ANSWER(renameat2(AT_FDCWD, fromReal, AT_FDCWD, toBuffer, flags));
}

static int slow_link(const char* from, const char* to)
{
    REAL(from);
    if (refusesLinks)
        return -EROFS;
    char toBuffer[PATH_MAX];
    snprintf(toBuffer, PATH_MAX, "%s%s", source, to);
    ANSWER(link(fromReal, toBuffer));
}

static int slow_utimens(const char* path, const struct timespec times[2], struct fuse_file_info* fi)
{
    (void) fi;
    REAL(path);
    ANSWER(utimensat(AT_FDCWD, pathReal, times, AT_SYMLINK_NOFOLLOW));
}

static int slow_open(const char* path, struct fuse_file_info* fi)
{
    REAL(path);
    const int fd = open(pathReal, fi->flags);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t) fd;
    return 0;
}

static int slow_create(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    REAL(path);
    const int fd = open(pathReal, fi->flags, mode);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t) fd;
    return 0;
}

static int slow_read(const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info* fi)
{
    (void) path;
    WAIT();
    const ssize_t done = pread((int) fi->fh, buffer, size, offset);
    return done < 0 ? -errno : (int) done;
}

static int slow_write(const char* path, const char* buffer, size_t size, off_t offset, struct fuse_file_info* fi)
{
    (void) path;
    WAIT();
    const ssize_t done = pwrite((int) fi->fh, buffer, size, offset);
    return done < 0 ? -errno : (int) done;
}

static int slow_statfs(const char* path, struct statvfs* st)      { REAL(path); ANSWER(statvfs(pathReal, st)); }
static int slow_release(const char* path, struct fuse_file_info* fi) { (void) path; close((int) fi->fh); return 0; }

static int slow_fsync(const char* path, int datasync, struct fuse_file_info* fi)
{
    (void) path;
    WAIT();
    ANSWER(datasync ? fdatasync((int) fi->fh) : fsync((int) fi->fh));
}

static const struct fuse_operations operations = {
    .init = slow_init,
    .getattr = slow_getattr,
    .readlink = slow_readlink,
    .readdir = slow_readdir,
    .mknod = slow_mknod,
    .mkdir = slow_mkdir,
    .symlink = slow_symlink,
    .unlink = slow_unlink,
    .rmdir = slow_rmdir,
    .rename = slow_rename,
    .link = slow_link,
    .chmod = slow_chmod,
    .chown = slow_chown,
    .truncate = slow_truncate,
    .open = slow_open,
    .create = slow_create,
    .read = slow_read,
    .write = slow_write,
    .statfs = slow_statfs,
    .release = slow_release,
    .fsync = slow_fsync,
    .utimens = slow_utimens,
};

int main(int argc, char** argv)
{
    int usable = argc >= 4 && argc <= 11 && realpath(argv[1], source) != NULL;
    for (int i = 4; i < argc && usable; ++i)
    {
        if (strcmp(argv[i], "nolinks") == 0)
            refusesLinks = 1;
        else if (strncmp(argv[i], "log=", 4) == 0)
            usable = (logFd = open(argv[i] + 4, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) >= 0;
        else if (strncmp(argv[i], "kill=", 5) == 0)
            usable = (killAt = atol(argv[i] + 5)) > 0;
        else if (strncmp(argv[i], "stall=", 6) == 0)
            usable = (stallAt = atol(argv[i] + 6)) > 0;
        else if (strncmp(argv[i], "stallat=", 8) == 0)
            usable = snprintf(stallPath, sizeof stallPath, "%s", argv[i] + 8) < (int) sizeof stallPath;
        else if (strncmp(argv[i], "cache=", 6) == 0)
            usable = (cacheSeconds = atol(argv[i] + 6)) > 0;
        else if (strncmp(argv[i], "eio=", 4) == 0)
            usable = snprintf(failingPath, sizeof failingPath, "%s", argv[i] + 4) < (int) sizeof failingPath;
        else
            usable = 0;
    }

    if (! usable)
    {
        fprintf(stderr, "usage: vantrel-slowfs SOURCE MOUNTPOINT DELAY_MS [nolinks] [log=FILE] [kill=N] [stall=N] [stallat=PATH] [eio=PATH] [cache=S]\n");
        return 2;
    }

    /* Blocked before any other thread starts, so that every thread leaves them to the one that
       waits for them; that one takes no other signal (SIGTERM must reach the file system's loop). */
    static sigset_t stallSignals;
    sigset_t all, previous;
    sigemptyset(&stallSignals);
    sigaddset(&stallSignals, SIGUSR1);
    sigaddset(&stallSignals, SIGUSR2);
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    pthread_t stallThread;
    pthread_create(&stallThread, NULL, answer_stall_signals, &stallSignals);
    pthread_sigmask(SIG_SETMASK, &previous, NULL);
    pthread_sigmask(SIG_BLOCK, &stallSignals, NULL);

    delayMs = atol(argv[3]);
    mounter = getppid();

    /* Foreground, other users allowed in (a test may act as another user), every request on a thread of its own. */
    char* fuseArgs[] = { argv[0], argv[2], "-f", "-o", "allow_other,default_permissions", NULL };
    umask(0);
    return fuse_main(5, fuseArgs, &operations, NULL);
}
