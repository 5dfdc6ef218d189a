#include "framework/app.hpp"
