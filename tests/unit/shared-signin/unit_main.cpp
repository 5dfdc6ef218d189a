/*
 * Runs the unit tests, or acts as a helper process when the first argument names a worker; that
 * check precedes GoogleTest's set-up, so workers run no tests.
 */
#include <gtest/gtest.h>

#include <cstring>

int lock_worker(int argc, char** argv);
int race_worker(int argc, char** argv);
int ending_worker(int argc, char** argv);

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--lock-worker") == 0) return lock_worker(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--race-worker") == 0) return race_worker(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--ending-worker") == 0) return ending_worker(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
