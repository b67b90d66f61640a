// Walking the nodes below a node in document order without recursion, so that a deeply
// nested hostile document cannot exhaust the stack.
#pragma once

#include <pugixml.hpp>

// Calls visit(node) for every node below top (top itself excluded), in document order.
template <typename Visit> void ForEachDescendant(pugi::xml_node top, Visit visit) {
    pugi::xml_node node = top.first_child();
    while (node) {
        visit(node);
        if (pugi::xml_node child = node.first_child()) {
            node = child;
            continue;
        }
        while (node != top && !node.next_sibling())
            node = node.parent();
        if (node == top)
            return;
        node = node.next_sibling();
    }
}
