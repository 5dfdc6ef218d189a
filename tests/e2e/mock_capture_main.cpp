// The shell with WebKit's mock camera and microphone, for the media end-to-end cases only.
#include "media.hpp"
#include "shell.hpp"

int main(int argc, char** argv) {
    kelto::test_hooks::mock_capture_devices = true;
    kelto::shell_main(argc, argv);
}
