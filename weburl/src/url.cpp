#include "weburl/url.hpp"
