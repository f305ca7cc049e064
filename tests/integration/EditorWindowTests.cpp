#include "DisplayTurn.h"
#include "EditorSession.h"
#include "ProductLayout.h"

#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace
{
    /** True when the picture is one flat colour (black, white or anything else): nothing was drawn. */
    bool isBlank (const juce::Image& image)
    {
        if (! image.isValid())
            return true;

        float darkest = 1.0f, brightest = 0.0f;
        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
            {
                const auto brightness = image.getPixelAt (x, y).getPerceivedBrightness();
                darkest = juce::jmin (darkest, brightness);
                brightest = juce::jmax (brightest, brightness);
            }

        return brightest - darkest < 0.03f;
    }

    /** The four level-meter bars (input at the left, output at the right edge) of a picture of the
        whole editor, for the scale its width gives. */
    juce::Image meterBars (const juce::Image& shot)
    {
        const auto scale = (float) shot.getWidth() / 810.0f;
        const auto x = [scale] (float units) { return juce::roundToInt (units * scale); };
        juce::Image bars (juce::Image::RGB, 2 * x (20.0f), shot.getHeight(), true);
        juce::Graphics g (bars);
        g.drawImageAt (shot.getClippedImage ({ x (1.75f), 0, x (20.0f), shot.getHeight() }), 0, 0);
        g.drawImageAt (shot.getClippedImage ({ x (788.5f), 0, x (20.0f), shot.getHeight() }), x (20.0f), 0);
        return bars;
    }

    int differingPixels (const juce::Image& a, const juce::Image& b)
    {
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return count;
    }

    /** Offers a window the keyboard focus as a window manager does when a click lands in it
        (WM_TAKE_FOCUS); true once the message is on its way. */
    bool offerFocus (const juce::String& windowId)
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;

        const auto window = (Window) windowId.fromFirstOccurrenceOf ("0x", false, true).getHexValue64();
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) XInternAtom (display, "WM_TAKE_FOCUS", False);
        event.xclient.data.l[1] = CurrentTime;

        const auto sent = XSendEvent (display, window, False, NoEventMask, &event) != 0;
        XSync (display, False);
        XCloseDisplay (display);
        return sent;
    }
}

/** A private virtual display of its own on which no window manager has ever run, for the test's life. */
class BareDisplay
{
public:
    BareDisplay()
    {
        int numberPipe[2];
        if (pipe (numberPipe) != 0)
            return;

        pid = testing_support::spawnProcess ({ "Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp" },
                                             {}, -1, numberPipe[1], -1);
        ::close (numberPipe[1]);

        // Xvfb writes its display number once it takes connections.
        std::string number;
        for (char c = 0; pid > 0;)
        {
            pollfd waiting { numberPipe[0], POLLIN, 0 };
            if (poll (&waiting, 1, 20000) <= 0 || read (numberPipe[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }

        ::close (numberPipe[0]);
        if (! number.empty())
            name = ":" + juce::String (number);
    }

    ~BareDisplay()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            testing_support::waitForExit (pid, 10000);
        }
    }

    /** The display's name (":N"), empty when it did not start. */
    juce::String name;

private:
    int pid = -1;
};

TEST (EditorWithoutWindowManagerTest, TheHostShowsTheEditorOnADisplayNoWindowManagerHasRunOn)
{
    if (! testing_support::isOnPath ("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";

    const BareDisplay display;
    ASSERT_TRUE (display.name.isNotEmpty()) << "Xvfb did not start";

    // What makes the display bare: the window-manager protocol atoms do not exist there yet.
    if (auto* connection = XOpenDisplay (display.name.toRawUTF8()))
    {
        EXPECT_EQ (XInternAtom (connection, "WM_PROTOCOLS", True), (Atom) None);
        XCloseDisplay (connection);
    }

    const auto home = juce::File::createTempFile ("bare-display");
    home.createDirectory();
    const auto log = home.getChildFile ("host.txt");
    const auto output = open (log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    juce::StringPairArray environment;
    environment.set ("DISPLAY", display.name);
    environment.set ("HOME", home.getFullPathName());
    const auto host = testing_support::spawnProcess ({ VANTREL_HOST_TOOL, VANTREL_VST3_BUNDLE, "--editor", "--signal", "silence", "--hold", "1" },
                                                     environment, -1, output, output);
    ::close (output);
    ASSERT_GT (host, 0);

    const auto exitCode = testing_support::waitForExit (host, 60000);
    if (exitCode < 0)
    {
        kill (host, SIGKILL);
        testing_support::waitForExit (host, 5000);
    }

    const auto printed = log.loadFileAsString();
    home.deleteRecursively();

    EXPECT_EQ (exitCode, 0) << printed;
    EXPECT_TRUE (printed.contains ("ready window")) << printed;
    EXPECT_FALSE (printed.contains ("X error")) << printed;
    EXPECT_FALSE (printed.contains ("X Error")) << printed;
}

class EditorWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const auto reason = EditorSession::unavailableReason(); reason.isNotEmpty())
            GTEST_SKIP() << reason;
    }
};

TEST_F (EditorWindowTest, OpensDrawsReopensAndClosesCleanly)
{
    EditorSession session;
    ASSERT_TRUE (session.start()) << session.transcript();
    EXPECT_GE (session.windowArea().getWidth(), 486) << session.transcript();
    EXPECT_GE (session.windowArea().getHeight(), 402) << session.transcript();

    const auto shot = session.screenshot();
    ASSERT_TRUE (shot.isValid()) << session.transcript();
    EXPECT_EQ (shot.getBounds(), session.windowArea().withZeroOrigin());
    EXPECT_FALSE (isBlank (shot));

    // The host answers while the editor is open and the audio plays.
    auto params = session.params();
    EXPECT_EQ (params.size(), 20u) << session.transcript();
    ASSERT_TRUE (session.set ("Mode", "Hot"));
    EXPECT_EQ (session.params()["Mode"].text, "Hot");

    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE (session.closeEditor()) << session.transcript();
        ASSERT_TRUE (session.openEditor()) << session.transcript();
    }

    EXPECT_FALSE (isBlank (session.screenshot()));
    EXPECT_TRUE (session.close()) << session.transcript();
    EXPECT_FALSE (session.isRunning());
    EXPECT_TRUE (session.leftoverProcesses().isEmpty()) << session.leftoverProcesses().joinIntoString (", ");
}

TEST_F (EditorWindowTest, CommandsQueuedBehindAnOpeningAreAnsweredInTurn)
{
    // A command queued behind open-editor must wait for its answer. A host that handled it while
    // the editor opened would be running its event loop inside the handling of another event:
    // JUCE's Linux loop is not re-entrant, and the pass left outside may call freed callbacks.
    EditorSession session;
    ASSERT_TRUE (session.start()) << session.transcript();
    ASSERT_TRUE (session.closeEditor()) << session.transcript();

    const auto printed = session.sendTogether ({ "open-editor", "geometry", "params" });
    ASSERT_FALSE (printed.isEmpty()) << session.transcript();

    const auto opened = printed.indexOf ("ok open-editor");
    ASSERT_GE (opened, 1) << printed.joinIntoString ("\n");
    EXPECT_TRUE (printed[opened - 1].startsWith ("ready window ")) << printed.joinIntoString ("\n");
    EXPECT_GT (printed.indexOf ("ok geometry"), opened) << printed.joinIntoString ("\n");
    EXPECT_GT (printed.indexOf ("end params"), printed.indexOf ("ok geometry")) << printed.joinIntoString ("\n");

    EXPECT_FALSE (isBlank (session.screenshot()));
    EXPECT_TRUE (session.close()) << session.transcript();
}

TEST_F (EditorWindowTest, MetersMoveWithThePlayingAudio)
{
    EditorSession session;
    session.writeSetting ("pluginSizeScaler", "1.0");
    ASSERT_TRUE (session.start()) << session.transcript();
    ASSERT_EQ (session.windowArea().getWidth(), 810) << session.transcript();

    // The test signal changes level over time: within a few seconds the bars must have moved.
    const auto first = meterBars (session.screenshot());
    ASSERT_FALSE (isBlank (first));

    auto moved = 0;
    EditorSession::waitUntil ([&] { return (moved = differingPixels (first, meterBars (session.screenshot()))) >= 50; });

    EXPECT_GE (moved, 50) << "the meter bars look the same in every picture";
    EXPECT_TRUE (session.close()) << session.transcript();
    EXPECT_TRUE (session.leftoverProcesses().isEmpty()) << session.leftoverProcesses().joinIntoString (", ");
}

TEST_F (EditorWindowTest, DrawsInSoftwareWhenThereIsNoOpenGL)
{
    // With no GLX vendor library the context can never be made: the panel must still be drawn.
    EditorSession session;
    session.setEnvironment ("__GLX_VENDOR_LIBRARY_NAME", "none-installed");
    ASSERT_TRUE (session.start()) << session.transcript();

    // Drawn once the editor has given up waiting for a first OpenGL frame.
    juce::Image shot;
    EditorSession::waitUntil ([&] { shot = session.screenshot(); return shot.isValid() && ! isBlank (shot) && ! isBlank (meterBars (shot)); });
    ASSERT_TRUE (shot.isValid()) << session.transcript();
    EXPECT_FALSE (isBlank (shot));
    EXPECT_FALSE (isBlank (meterBars (shot))) << "the meters are drawn too";
    EXPECT_TRUE (session.close()) << session.transcript();
}

TEST_F (EditorWindowTest, TheKeyboardStaysWithThePlugInWhenTheWindowManagerOffersTheHostsWindowTheFocus)
{
    // The window manager offers the host's window the focus for each click in it; answered after
    // the plug-in took the keyboard for that click, the typed keys would go to the host instead.
    EditorSession session;
    session.writeSetting ("pluginSizeScaler", "1.0");
    ASSERT_TRUE (session.start()) << session.transcript();

    const auto inputBox = ProductLayout().inputGainBox ({ 0, 0, 810, 670 });
    session.click (inputBox.getCentreX(), inputBox.getCentreY());
    ASSERT_TRUE (session.waitForEditorFocus()) << "the click did not give the plug-in the keyboard";

    ASSERT_TRUE (offerFocus (session.windowId()));
    EXPECT_TRUE (session.waitForEditorFocus (0)) << "the host's window took the keyboard";
    EXPECT_TRUE (session.close()) << session.transcript();
}
