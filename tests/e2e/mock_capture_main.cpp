// The shell with WebKit's mock camera and microphone, for the media end-to-end cases only.
#include "shell.hpp"

int main(int argc, char** argv) {
    kelto::ShellOptions options;
    options.mock_capture_devices = true;
    kelto::shell_main(argc, argv, options);
}
