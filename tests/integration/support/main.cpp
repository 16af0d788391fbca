// Integration tests run real GTK windows and webviews on this process's main thread, with a
// private HOME whose download directory is named in user-dirs.dirs.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    char pattern[] = "/tmp/quab-it-XXXXXX";
    std::string home = g_mkdtemp(pattern);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    g_mkdir_with_parents((home + "/.config").c_str(), 0700);
    g_mkdir_with_parents((home + "/Downloads").c_str(), 0700);
    std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    int status = RUN_ALL_TESTS();
    std::string remove = "rm -rf '" + home + "'";
    (void)std::system(remove.c_str());
    return status;
}
