// The sign-in commands of the own page: state (synchronous, main thread) and mint, share,
// forget, forget here (asynchronous; their work runs as blocking jobs).
#pragma once
#include <string>

#include "commands/request.hpp"
#include "framework/ipc.hpp"

namespace kelto {

struct SigninMintArgs {
    std::string access;
};
base::Result<SigninMintArgs> parse_signin_mint(const fw::InvokeRequest& request);

struct SigninShareArgs {
    std::string ticket;
};
base::Result<SigninShareArgs> parse_signin_share(const fw::InvokeRequest& request);

// window is the calling window.
void kelto_signin_state(fw::InvokeRequest& request, const fw::Window& window, const NoArgs&);
void kelto_signin_mint(fw::InvokeRequest& request, const fw::Window& window, const SigninMintArgs& args);
void kelto_signin_share(fw::InvokeRequest& request, const fw::Window& window, const SigninShareArgs& args);
void kelto_signin_forget(fw::InvokeRequest& request, const fw::Window& window, const NoArgs&);
void kelto_signin_forget_here(fw::InvokeRequest& request, const fw::Window& window, const NoArgs&);

}  // namespace kelto
