/* Preloaded in the sanitizer runs: no library is unloaded before the process ends. Mesa's driver
   goes when the last display closes, and the memory its data still pointed to would read as leaked
   (a stack through an "<unknown module>" no suppression can name); a plug-in unloaded by its host
   would have its own leaks reported without names. */
int dlclose (void* handle)
{
    (void) handle;
    return 0;
}
