// Integration tests run real GTK windows and webviews on this process's main thread.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "integration tests need an X server (DISPLAY)\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
