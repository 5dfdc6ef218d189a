#include "shared_signin/error.hpp"

namespace shared_signin {

SigninError signin_error_of(NetError error) {
    switch (error) {
    case NetError::Refused: return SigninError::refused();
    case NetError::Offline: return SigninError::unavailable();
    case NetError::BadReply: break;
    }
    return SigninError::bad_reply();
}

}  // namespace shared_signin
