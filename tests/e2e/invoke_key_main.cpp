// The shell handing its pages this run's invoke key, so that the bridge cases can send
// requests the page API never makes; for those cases only.
#include "shell.hpp"

int main(int argc, char** argv) {
    kelto::ShellOptions options;
    options.extra_page_script = "Object.defineProperty(window, '__KT_TEST_INVOKE_KEY__', {value: \"@@FW_KEY@@\"});";
    kelto::shell_main(argc, argv, options);
}
