#pragma once
// Whether a node lies in a tree whose nodes hold their children in lists of
// smart pointers (widgets, settings groups). A node may be listed by more than
// one parent while its parent link names only the last, so the lists are
// searched, not the links: this is what tells whether an addition would close
// a loop.
#include <vector>

namespace velm { namespace misc {

// True when target is root or is listed anywhere below it; children(node)
// gives a node's child list.
template <class Node, class Children>
bool IsInSubtree(const Node* target, const Node& root, Children children) {
    if (&root == target) return true;
    if (children(root).empty()) return false;
    std::vector<const Node*> pending(1, &root);
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        for (const auto& child : children(*node)) {
            if (child.get() == target) return true;
            if (!children(*child).empty()) pending.push_back(child.get());
        }
    }
    return false;
}

}} // namespace velm::misc
