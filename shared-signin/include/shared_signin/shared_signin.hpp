// The platform's shared sign-in, as one include. The parts:
//   switch.hpp   the feature switch
//   dir.hpp      the sign-in directory
//   marker.hpp   the signed-out-at marker
//   clock.hpp    the millisecond clock of every stamp
//   lock.hpp     the device lock that serialises every change across processes
//   record.hpp   the shared record and its text
//   vault.hpp    the record's secret-store entry
//   http.hpp     the HTTPS client
//   net.hpp      the four server calls
//   url.hpp      the hand-off address, percent-encoding, the path of an address
//   context.hpp  what one action works with
//   error.hpp    the jobs' failure value and words
//   signout.hpp  sign-out everywhere
//   handoff.hpp  the start-up hand-off and the last-seen sign-out stamp
//   log.hpp      the "[kelto-signin] " log line
#pragma once
#include "shared_signin/clock.hpp"
#include "shared_signin/context.hpp"
#include "shared_signin/dir.hpp"
#include "shared_signin/error.hpp"
#include "shared_signin/handoff.hpp"
#include "shared_signin/http.hpp"
#include "shared_signin/lock.hpp"
#include "shared_signin/log.hpp"
#include "shared_signin/marker.hpp"
#include "shared_signin/net.hpp"
#include "shared_signin/record.hpp"
#include "shared_signin/signout.hpp"
#include "shared_signin/switch.hpp"
#include "shared_signin/url.hpp"
#include "shared_signin/vault.hpp"
