/* vantrel-slowfs SOURCE MOUNTPOINT DELAY_MS [nolinks] [log=FILE]
   Shows the folder SOURCE at MOUNTPOINT, each operation (a look-up, a listing, an open, a read, a
   write...) answered after DELAY_MS, as a network home on a slow link answers. With "nolinks" it
   answers as user-space file systems without hard links often do: a new link is refused as a
   read-only file system would, and a rename with flags as unknown. With "log=FILE" it writes a line
   to FILE as each operation arrives: its name and path ("getattr /a.xml"). Runs in the foreground until
   unmounted or sent SIGTERM; prints "mounted" once the mount is in place. Needs /dev/fuse and
   root (or fusermount3). Test tooling only. */

#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <fuse.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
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

/* One line a request, written whole in one call, so that the lines of concurrent requests never mix. */
static void note(const char* operation, const char* path)
{
    if (logFd < 0)
        return;
    char line[PATH_MAX + 64];
    const int length = snprintf(line, sizeof line, "%s %s\n", operation + 5, path != NULL ? path : "-");
    if (length > 0 && write(logFd, line, (size_t) length < sizeof line ? (size_t) length : sizeof line - 1) < 0)
        logFd = -1;
}

static void wait_a_while(void)
{
    struct timespec t = { delayMs / 1000, (delayMs % 1000) * 1000000L };
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {}
}

/* The path under the source folder, after the delay. */
static const char* real(const char* operation, const char* path, char* buffer)
{
    note(operation, path);
    wait_a_while();
    snprintf(buffer, PATH_MAX, "%s%s", source, path);
    return buffer;
}

#define REAL(p) char p##Buffer[PATH_MAX]; const char* p##Real = real(__func__, p, p##Buffer)
#define WAIT() (note(__func__, path), wait_a_while())
#define ANSWER(call) return (call) < 0 ? -errno : 0

static void* slow_init(struct fuse_conn_info* conn, struct fuse_config* cfg)
{
    (void) conn;
    cfg->use_ino = 1;
    cfg->entry_timeout = cfg->attr_timeout = cfg->negative_timeout = 0;   /* every look-up asks again */
    cfg->direct_io = 1;                                                    /* every read asks again */
    printf("mounted\n");
    fflush(stdout);
    return NULL;
}

static int slow_getattr(const char* path, struct stat* st, struct fuse_file_info* fi)
{
    (void) fi;
    REAL(path);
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
    int usable = argc >= 4 && argc <= 6 && realpath(argv[1], source) != NULL;
    for (int i = 4; i < argc && usable; ++i)
    {
        if (strcmp(argv[i], "nolinks") == 0)
            refusesLinks = 1;
        else if (strncmp(argv[i], "log=", 4) == 0)
            usable = (logFd = open(argv[i] + 4, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) >= 0;
        else
            usable = 0;
    }

    if (! usable)
    {
        fprintf(stderr, "usage: vantrel-slowfs SOURCE MOUNTPOINT DELAY_MS [nolinks] [log=FILE]\n");
        return 2;
    }

    delayMs = atol(argv[3]);

    /* Foreground, other users allowed in (a test may act as another user), every request on a thread of its own. */
    char* fuseArgs[] = { argv[0], argv[2], "-f", "-o", "allow_other,default_permissions", NULL };
    umask(0);
    return fuse_main(5, fuseArgs, &operations, NULL);
}
