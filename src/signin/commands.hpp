// The sign-in commands of the own page: state (synchronous, main thread) and mint, share,
// forget, forget here (asynchronous; their work runs as blocking jobs).
#pragma once
#include "framework/ipc.hpp"

namespace kelto {

void kelto_signin_state(fw::InvokeRequest& request);
void kelto_signin_mint(fw::InvokeRequest& request);
void kelto_signin_share(fw::InvokeRequest& request);
void kelto_signin_forget(fw::InvokeRequest& request);
void kelto_signin_forget_here(fw::InvokeRequest& request);

}  // namespace kelto
