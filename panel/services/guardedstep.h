#pragma once
// The edge at which a worker catches what a step raises, so that no exception leaves run().

#include <functional>

class SendProxy;
class Service;

// Runs the step and answers its result. Anything it raises (a YAML error in a definition or in
// the user state, or any other) becomes the error "message.errorCommand" for the service, with
// the error's text as extra, sent through the proxy, and the answer false. A null service
// gives a message that belongs to no service. Any thread.
bool guardedStep(Service* service, SendProxy* proxy, const std::function<bool()>& step);
