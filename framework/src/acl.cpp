#include "framework/acl.hpp"
