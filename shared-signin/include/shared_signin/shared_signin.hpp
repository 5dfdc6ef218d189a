// The platform's shared sign-in, as one include. The parts:
//   dir.hpp      feature switch, sign-in directory, signed-out-at marker, millisecond clock
//   lock.hpp     the device lock that serialises every change across processes
//   record.hpp   the shared record and its text
//   vault.hpp    the record's secret-store entry
//   http.hpp     the HTTPS client
//   net.hpp      the four server calls
//   url.hpp      the hand-off address, percent-encoding, the path of an address
//   context.hpp  what one action works with
//   signout.hpp  sign-out everywhere and the jobs' failure words
//   handoff.hpp  the start-up hand-off and the last-seen sign-out stamp
//   log.hpp      the "[kelto-signin] " log line
#pragma once
#include "shared_signin/context.hpp"
#include "shared_signin/dir.hpp"
#include "shared_signin/handoff.hpp"
#include "shared_signin/http.hpp"
#include "shared_signin/lock.hpp"
#include "shared_signin/log.hpp"
#include "shared_signin/net.hpp"
#include "shared_signin/record.hpp"
#include "shared_signin/signout.hpp"
#include "shared_signin/url.hpp"
#include "shared_signin/vault.hpp"
