#pragma once
// Where the model hears about workspace events. Observers run on the main
// thread; dropping the returned subscription removes the observer.

#include "core/observation/Subscription.h"
#include "model/shell/WorkspaceNotification.h"

#include <functional>

namespace tavrin {

class WorkspaceNotificationCenter {
public:
    virtual ~WorkspaceNotificationCenter() = default;

    [[nodiscard]] virtual Subscription addObserver(WorkspaceNotification notification,
                                                   std::function<void()> observer) = 0;
};

}  // namespace tavrin
