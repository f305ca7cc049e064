/* Prints what the X server delivers and what its clients ask of it, for finding where a click of a
   window test went: each button press and release as delivered (the client, the window, the
   position in it), focus and crossing events, configure and reparent notifications with their
   geometry, and the requests that move, map, focus or grab. Runs on DISPLAY until killed:
       xrecord-trace > trace.txt &
   Times are seconds of the wall clock, modulo 1000. */
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <stdio.h>
#include <sys/time.h>

static double now (void)
{
    struct timeval t;
    gettimeofday (&t, 0);
    return (double) (t.tv_sec % 1000) + (double) t.tv_usec / 1e6;
}

static void printEvent (unsigned long client, const xEvent* e)
{
    const int type = e->u.u.type & 0x7f;
    const double t = now();

    if (type == ButtonPress || type == ButtonRelease)
        printf ("%.3f client %lx %s button %d window 0x%lx child 0x%lx at %d,%d state %x\n", t, client,
                type == ButtonPress ? "PRESS" : "RELEASE", e->u.u.detail, (unsigned long) e->u.keyButtonPointer.event,
                (unsigned long) e->u.keyButtonPointer.child, e->u.keyButtonPointer.eventX, e->u.keyButtonPointer.eventY,
                e->u.keyButtonPointer.state);
    else if (type == FocusIn || type == FocusOut)
        printf ("%.3f client %lx %s window 0x%lx mode %d detail %d\n", t, client, type == FocusIn ? "FocusIn" : "FocusOut",
                (unsigned long) e->u.focus.window, e->u.focus.mode, e->u.u.detail);
    else if (type == EnterNotify || type == LeaveNotify)
        printf ("%.3f client %lx %s window 0x%lx mode %d\n", t, client, type == EnterNotify ? "Enter" : "Leave",
                (unsigned long) e->u.enterLeave.event, e->u.enterLeave.mode);
    else if (type == ConfigureNotify)
        printf ("%.3f client %lx ConfigureNotify window 0x%lx %dx%d+%d+%d\n", t, client, (unsigned long) e->u.configureNotify.window,
                e->u.configureNotify.width, e->u.configureNotify.height, e->u.configureNotify.x, e->u.configureNotify.y);
    else if (type == ReparentNotify)
        printf ("%.3f client %lx ReparentNotify window 0x%lx parent 0x%lx +%d+%d\n", t, client, (unsigned long) e->u.reparent.window,
                (unsigned long) e->u.reparent.parent, e->u.reparent.x, e->u.reparent.y);
    else if (type == UnmapNotify || type == DestroyNotify)
        printf ("%.3f client %lx %s window 0x%lx\n", t, client, type == UnmapNotify ? "UnmapNotify" : "DestroyNotify",
                (unsigned long) e->u.unmapNotify.window);
}

static void printRequest (unsigned long client, const unsigned char* r)
{
    const double t = now();

    switch (r[0])
    {
        case X_ConfigureWindow:
        {
            const xConfigureWindowReq* q = (const xConfigureWindowReq*) r;
            const CARD32* values = (const CARD32*) (q + 1);
            printf ("%.3f client %lx ConfigureWindow 0x%lx mask %x", t, client, (unsigned long) q->window, q->mask);
            for (int bit = 0, i = 0; bit < 7; ++bit)
                if (q->mask & (1 << bit))
                    printf (" %d", (int) values[i++]);
            printf ("\n");
            break;
        }
        case X_MapWindow:       printf ("%.3f client %lx MapWindow 0x%lx\n", t, client, (unsigned long) ((const xResourceReq*) r)->id); break;
        case X_UnmapWindow:     printf ("%.3f client %lx UnmapWindow 0x%lx\n", t, client, (unsigned long) ((const xResourceReq*) r)->id); break;
        case X_SetInputFocus:   printf ("%.3f client %lx SetInputFocus 0x%lx\n", t, client, (unsigned long) ((const xSetInputFocusReq*) r)->focus); break;
        case X_GrabPointer:     printf ("%.3f client %lx GrabPointer 0x%lx\n", t, client, (unsigned long) ((const xGrabPointerReq*) r)->grabWindow); break;
        case X_UngrabPointer:   printf ("%.3f client %lx UngrabPointer\n", t, client); break;
        case X_AllowEvents:     printf ("%.3f client %lx AllowEvents mode %d\n", t, client, r[1]); break;
        default: break;
    }
}

static void intercepted (XPointer unused, XRecordInterceptData* data)
{
    (void) unused;

    if (data->category == XRecordFromServer)
        printEvent (data->id_base, (const xEvent*) data->data);
    else if (data->category == XRecordFromClient)
        printRequest (data->id_base, data->data);

    fflush (stdout);
    XRecordFreeData (data);
}

int main (void)
{
    /* One connection asks for the recording, the other receives it. */
    Display* control = XOpenDisplay (0);
    Display* data = XOpenDisplay (0);

    if (control == 0 || data == 0)
    {
        fprintf (stderr, "xrecord-trace: cannot open the display\n");
        return 1;
    }

    XRecordClientSpec clients = XRecordAllClients;
    XRecordRange* ranges[1] = { XRecordAllocRange() };
    ranges[0]->delivered_events.first = KeyPress;
    ranges[0]->delivered_events.last = ConfigureNotify;
    ranges[0]->core_requests.first = X_MapWindow;
    ranges[0]->core_requests.last = X_SetInputFocus;

    const XRecordContext context = XRecordCreateContext (control, 0, &clients, 1, ranges, 1);
    XSync (control, False);

    if (context == 0)
    {
        fprintf (stderr, "xrecord-trace: the X server offers no RECORD extension\n");
        return 1;
    }

    printf ("recording\n");
    fflush (stdout);
    XRecordEnableContext (data, context, intercepted, 0);
    return 0;
}
