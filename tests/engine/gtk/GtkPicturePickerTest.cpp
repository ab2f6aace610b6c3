// The real picker under a virtual display: the native file chooser opens with its title and
// picture filter, and the file a user chooses there comes back converted, on the frame thread;
// cancel and a broken file run the failure callback instead.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/gtk/GtkDesktopServices.h"
#include "tests/engine/gtk/WebFixture.h"

namespace fs = std::filesystem;
using namespace tolvani::engine;

namespace {

// Returns a visible file chooser, or null while none is shown. Freeing the list releases only its
// cells, since the windows still belong to GTK.
GtkWidget* OpenChooser() {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) found = GTK_WIDGET(w->data);
    g_list_free(windows);
    return found;
}

class Picker : public ::testing::Test {
protected:
    // Skips where no display can be used. The folder is set only once it has been made, because
    // GoogleTest runs TearDown even after a skip or a failure here, and TearDown removes whatever
    // folder is set.
    void SetUp() override {
        auto& fixture = test::WebFixture::Instance();
        if (!fixture.problem.empty()) GTEST_SKIP() << fixture.problem;
        if (std::string problem = services.DisplayProblem(); !problem.empty()) GTEST_SKIP() << problem;
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/tolvani-picker-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        if (!folder.empty()) fs::remove_all(folder);
    }

    // Pumps on the calling thread until the condition holds, and returns false once the deadline
    // has passed. The condition is tested before the first pump, so one that already holds costs
    // nothing.
    template <typename Done>
    bool PumpUntil(Done done, double seconds = 20) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            services.Pump();
            std::this_thread::yield();
        }
        return true;
    }

    GtkDesktopServices services{nullptr};
    fs::path folder;
};

TEST_F(Picker, ChosenFilesComeBackConvertedAndTheRestAsFailures) {
    GdkPixbuf* photo = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 3000, 2000);
    gdk_pixbuf_fill(photo, 0x3080c0ff);
    ASSERT_TRUE(gdk_pixbuf_save(photo, (folder / "photo.jpg").c_str(), "jpeg", nullptr, nullptr));
    ASSERT_TRUE(gdk_pixbuf_save(photo, (folder / "cut.jpg").c_str(), "jpeg", nullptr, nullptr));
    g_object_unref(photo);
    // Half of the file keeps the JPEG header but lacks much of the image data, so the file can be
    // chosen like a picture and fails only when it is converted.
    fs::resize_file(folder / "cut.jpg", fs::file_size(folder / "cut.jpg") / 2);

    struct Case {
        const char* choose;  // empty: the user cancels
        bool picked;
    };
    const std::vector<Case> cases = {{"photo.jpg", true}, {"", false}, {"cut.jpg", false}};
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choose);
        // Each case gets its own destination, so a picture written by an earlier case cannot
        // satisfy or spoil the existence check of a later one.
        const std::string destination = (folder / ("picked-" + std::to_string(++index) + ".png")).string();
        std::vector<std::string> picked;
        int failures = 0;
        // A default thread id matches no running thread, so the comparison below also fails if no
        // callback has set it.
        std::thread::id thread;
        services.PickImage(
            "Select Image", destination,
            [&](const std::string& path) {
                picked.push_back(path);
                thread = std::this_thread::get_id();
            },
            [&] {
                ++failures;
                thread = std::this_thread::get_id();
            });
        GtkWidget* chooser = nullptr;
        // The condition stores the widget as it tests it, so the chooser found by the last check
        // is the one used below.
        ASSERT_TRUE(PumpUntil([&] { return (chooser = OpenChooser()) != nullptr; })) << "no file chooser appeared";
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "Select Image");
        GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
        ASSERT_NE(filter, nullptr);
        EXPECT_STREQ(gtk_file_filter_get_name(filter), "Pictures");
        if (*c.choose) {
            ASSERT_TRUE(gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), (folder / c.choose).c_str()));
            // GTK loads the folder and selects the file while events are handled, so the selection
            // may not exist yet. Accepting before a name is reported could answer with no file at
            // all.
            ASSERT_TRUE(PumpUntil([&] {
                gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
                const bool selected = name != nullptr;
                // The name is a fresh copy on each call and has to be freed on each round of the
                // wait.
                g_free(name);
                return selected;
            }));
            // Emits the same response signal as pressing the dialog's button, so the picker's own
            // handler runs.
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
        } else {
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
        }
        // Waits for either callback, so a wrong outcome shows up at once in the checks below and
        // not as a timeout.
        ASSERT_TRUE(PumpUntil([&] { return !picked.empty() || failures > 0; })) << "the picker gave no answer";
        EXPECT_EQ(thread, std::this_thread::get_id());
        if (c.picked) {
            ASSERT_EQ(picked, std::vector<std::string>{destination});
            int width = 0, height = 0;
            EXPECT_NE(gdk_pixbuf_get_file_info(destination.c_str(), &width, &height), nullptr);
            // The 3000 x 2000 photo is scaled by 1024/3000, which gives a height of 682.67,
            // rounded to 683.
            EXPECT_EQ(width, 1024);
            EXPECT_EQ(height, 683);
        } else {
            EXPECT_TRUE(picked.empty());
            EXPECT_EQ(failures, 1);
            // A cancelled or failed pick must not leave a partial picture at the destination.
            EXPECT_FALSE(fs::exists(destination));
        }
    }
}

}  // namespace
