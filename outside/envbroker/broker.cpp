// envbroker object model: the environment, the declaration context, class objects, instances
// and service objects, their reference counts and their owners.
//
// Ownership is a tree. The environment is owned by a hidden root; every object found or made
// through another is owned by it and holds one reference on it, so an owner lives as long as
// anything it handed out. A find or a new instance always makes a new object with one reference
// for the caller. When an object's count reaches zero its owner receives request 1 with the
// object, frees it and drops the reference the object held. There is one environment at a time:
// the entry point hands out further references to it while it lives.
#include "broker-private.h"

#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace envbroker {
namespace {

enum class Kind { Root, Environment, Context, Service, Class, Instance };

struct Shell {
    EnvObject head;
    alignas(8) unsigned char payload[kPayloadBytes];
};
static_assert(offsetof(Shell, payload) == sizeof(EnvObject), "payload must follow the record");

struct Node {
    Shell shell{};
    Kind kind = Kind::Root;
    std::unordered_set<Node*> children;
    std::vector<uint16_t> text; // an instance's text
};

// Every live object by its record address; lookups never dereference a stranger's pointer.
std::unordered_map<EnvObject*, Node*>& Registry() {
    // Plain statics, not heap objects: they go when the library is unloaded.
    static std::unordered_map<EnvObject*, Node*> registry;
    return registry;
}

// The concrete syntax in force: reference concrete syntax (general names upper-cased, entity
// names kept). Process-wide, so settings made through one reference are seen through the next.
EnvConcreteSyntax g_syntax = {1, 0};
Node* g_environment = nullptr;

int32_t Handle(EnvObject* object, uint16_t code, const EnvWord* args);

Node& Root() {
    static Node root;
    static const bool ready = [] {
        root.shell.head.handler = Handle;
        root.shell.head.count = 1;
        Registry()[&root.shell.head] = &root;
        return true;
    }();
    (void)ready;
    return root;
}

Node* NodeOf(const EnvObject* object) {
    auto it = Registry().find(const_cast<EnvObject*>(object));
    return it == Registry().end() ? nullptr : it->second;
}

Node* MakeNode(Kind kind, Node& owner) {
    auto* node = new (std::nothrow) Node;
    if (!node) return nullptr;
    node->kind = kind;
    node->shell.head.handler = Handle;
    node->shell.head.owner = &owner.shell.head;
    node->shell.head.count = 1;
    owner.children.insert(node);
    if (owner.kind != Kind::Root) owner.shell.head.count++;
    Registry()[&node->shell.head] = node;
    return node;
}

void DisposeNode(Node* node) {
    EnvObject* head = &node->shell.head;
    head->count = 0;
    EnvObject* owner = head->owner;
    if (!owner || !owner->handler) return;
    EnvWord arg = reinterpret_cast<EnvWord>(head);
    owner->handler(owner, ENV_REQUEST, &arg);
}

// Drops one reference: nothing at 0, disposal at 1.
void ReleaseNode(Node* node) {
    int32_t& count = node->shell.head.count;
    if (count == 0) return;
    if (count == 1) {
        DisposeNode(node);
        return;
    }
    --count;
}

void FreeChild(Node& parent, Node* child) {
    parent.children.erase(child);
    // Objects still alive under a child that was disposed by force end with the root instead.
    for (Node* orphan : child->children) {
        orphan->shell.head.owner = &Root().shell.head;
        Root().children.insert(orphan);
    }
    if (child == g_environment) g_environment = nullptr;
    Registry().erase(&child->shell.head);
    delete child;
    if (parent.kind != Kind::Root) ReleaseNode(&parent); // may free the parent in turn
}

Node* ChildOf(Node& node, EnvWord word) {
    Node* child = NodeOf(reinterpret_cast<EnvObject*>(word));
    return child && node.children.count(child) ? child : nullptr;
}

// (result out, fpi, flags)
int32_t Find(Node& node, const EnvWord* args, bool contextOnly) {
    auto** result = reinterpret_cast<EnvObject**>(args[0]);
    const ServiceInfo* info = FindServiceInfo(reinterpret_cast<const char*>(args[1]));
    if (!result || !info || (contextOnly && !info->inContext)) return 0;
    Node* made = nullptr;
    switch (info->kind) {
    case ServiceKind::Payload:
        if ((made = MakeNode(Kind::Service, node)))
            std::memcpy(made->shell.payload, info->payload, info->payloadBytes);
        break;
    case ServiceKind::SyntaxPointer:
        if ((made = MakeNode(Kind::Service, node))) {
            EnvSyntaxPointer pointer = {&g_syntax};
            std::memcpy(made->shell.payload, &pointer, sizeof pointer);
        }
        break;
    case ServiceKind::Context:
        made = MakeNode(Kind::Context, node);
        break;
    case ServiceKind::CaselessClass:
        made = MakeNode(Kind::Class, node);
        break;
    }
    if (!made) return 0;
    *result = &made->shell.head;
    return 1;
}

// (result out)
int32_t NewInstance(Node& classNode, const EnvWord* args) {
    auto** result = reinterpret_cast<EnvObject**>(args[0]);
    if (!result) return 0;
    Node* made = MakeNode(Kind::Instance, classNode);
    if (!made) return 0;
    static_assert(sizeof(CaselessInstance) <= kPayloadBytes, "instance payload too large");
    InitCaselessInstance(new (made->shell.payload) CaselessInstance);
    *result = &made->shell.head;
    return 1;
}

// (units, length)
int32_t SetText(Node& instance, const EnvWord* args) {
    const auto* units = reinterpret_cast<const uint16_t*>(args[0]);
    auto length = units ? static_cast<uint16_t>(args[1]) : uint16_t(0);
    instance.text.assign(units, units + length);
    SetCaselessText(reinterpret_cast<CaselessInstance*>(instance.shell.payload), instance.text.data(),
                    length);
    return 1;
}

int32_t Handle(EnvObject* object, uint16_t code, const EnvWord* args) {
    Node* node = NodeOf(object);
    if (!node || code != ENV_REQUEST || !args) return 0;
    if (Node* child = ChildOf(*node, args[0])) {
        FreeChild(*node, child);
        return 1;
    }
    switch (node->kind) {
    case Kind::Environment:
        return Find(*node, args, false);
    case Kind::Context:
        return Find(*node, args, true);
    case Kind::Class:
        return NewInstance(*node, args);
    case Kind::Instance:
        return SetText(*node, args);
    default:
        return 0;
    }
}

} // namespace

EnvObject* Environment() {
    if (g_environment) {
        g_environment->shell.head.count++;
        return &g_environment->shell.head;
    }
    g_environment = MakeNode(Kind::Environment, Root());
    return g_environment ? &g_environment->shell.head : nullptr;
}

size_t LiveObjects() {
    Root();
    return Registry().size() - 1; // without the root
}

} // namespace envbroker
