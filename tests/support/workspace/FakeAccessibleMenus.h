#pragma once
// A program's menus as a tree in memory, and a desktop whose front program
// and windows the test sets. The menus' thread is an executor that runs
// every job at once, so a test sees a reading finish when it posts it.

#include "platform/workspace/AccessibleMenus.h"
#include "platform/workspace/FrontApplication.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavrin::testing {

class ImmediateExecutor : public Executor {
public:
    void post(std::function<void()> job) override { job(); }
};

struct FakeMenuNode {
    std::optional<std::string> title;
    std::optional<bool> enabled;
    std::vector<FakeMenuNode> children;
    std::string pressedAs;  // what a press records; empty: the title
};

class FakeAccessibleMenus : public platform::AccessibleMenus {
public:
    Executor& executor() override { return executor_; }
    bool isEnabled() const override { return enabled; }
    std::unique_ptr<platform::MenuElement> menuBar(std::int32_t processIdentifier) override {
        ++menuBarReads;
        const auto found = menus.find(processIdentifier);
        if (found == menus.end()) return nullptr;
        return std::make_unique<Element>(&found->second, this);
    }
    bool focusedElementAcceptsText(std::int32_t processIdentifier) override {
        ++focusChecks;
        return textFocusAfterChecks >= 0 && focusChecks > textFocusAfterChecks && textFocused.contains(processIdentifier);
    }

    bool enabled = true;
    std::map<std::int32_t, FakeMenuNode> menus;  // the menu bar of each process
    std::vector<std::string> pressed;
    int menuBarReads = 0;
    std::set<std::int32_t> textFocused;
    int textFocusAfterChecks = 0;  // how many checks fail first; negative: never
    int focusChecks = 0;

private:
    class Element : public platform::MenuElement {
    public:
        Element(FakeMenuNode* node, FakeAccessibleMenus* owner) : node_(node), owner_(owner) {}
        std::optional<std::string> title() override { return node_->title; }
        std::optional<bool> isEnabled() override { return node_->enabled; }
        std::vector<std::unique_ptr<platform::MenuElement>> children() override {
            std::vector<std::unique_ptr<platform::MenuElement>> list;
            for (auto& child : node_->children) list.push_back(std::make_unique<Element>(&child, owner_));
            return list;
        }
        bool press() override {
            owner_->pressed.push_back(node_->pressedAs.empty() ? node_->title.value_or("") : node_->pressedAs);
            return true;
        }

    private:
        FakeMenuNode* node_;
        FakeAccessibleMenus* owner_;
    };
    ImmediateExecutor executor_;
};

class FakeFrontApplication : public platform::FrontApplication {
public:
    std::optional<std::int32_t> frontmostProcessIdentifier() override { return front; }
    bool isRunning(std::int32_t processIdentifier) override { return running.contains(processIdentifier); }
    bool activate(std::int32_t processIdentifier) override {
        activated.push_back(processIdentifier);
        if (!activates) return false;
        if (frontAfterActivation) front = processIdentifier;
        return true;
    }

    std::optional<std::int32_t> front;
    std::set<std::int32_t> running;
    std::vector<std::int32_t> activated;
    bool activates = true;
    bool frontAfterActivation = true;
};

}  // namespace tavrin::testing
