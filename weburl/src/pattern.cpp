#include "weburl/pattern.hpp"
