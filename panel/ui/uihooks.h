#pragma once
// Connects the workers' questions to the user interface. Call once on the user-interface thread
// before anything may ask.

// Sets the password prompt of the pre-install checks: it runs AskPassword modally, without a
// parent, answers whether a new password was accepted (and so already published as the
// variable) and which, and deletes the dialog.
void installUiHooks();
