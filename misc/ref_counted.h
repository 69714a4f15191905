#pragma once
// Intrusively counted objects and the script-visible list iterator.
#include <boost/intrusive_ptr.hpp>

#include <list>

namespace velm { namespace misc {

// Base of every shared engine and game object. The count lives in the object;
// boost::intrusive_ptr finds the two hooks below by argument lookup. Counts are
// plain integers: an object is shared by one thread at a time.
class CRefCountedObj {
public:
    CRefCountedObj() : m_refCount(0) {}
    CRefCountedObj(const CRefCountedObj&) : m_refCount(0) {}
    CRefCountedObj& operator=(const CRefCountedObj&) { return *this; }
    virtual ~CRefCountedObj() {}

    int GetRefCount() const { return m_refCount; }

private:
    friend void intrusive_ptr_add_ref(CRefCountedObj* p);
    friend void intrusive_ptr_release(CRefCountedObj* p);
    int m_refCount;
};

inline void intrusive_ptr_add_ref(CRefCountedObj* p) { ++p->m_refCount; }
inline void intrusive_ptr_release(CRefCountedObj* p) {
    if (--p->m_refCount == 0) delete p;
}

// Walks an engine list: Get, Next, IsEnd. A default-made iterator belongs to
// no list and is at its end at once.
template <class T, class Iter = typename std::list<T>::iterator>
class CGenericIterator {
public:
    CGenericIterator() : m_hasList(false) {}
    CGenericIterator(Iter current, Iter end) : m_hasList(true), m_current(current), m_end(end) {}
    template <class List>
    explicit CGenericIterator(List& list) : m_hasList(true), m_current(list.begin()), m_end(list.end()) {}

    auto Get() const -> decltype(*std::declval<Iter>()) { return *m_current; }
    void Next() { ++m_current; }
    bool IsEnd() const { return !m_hasList || m_current == m_end; }

private:
    bool m_hasList;
    Iter m_current;
    Iter m_end;
};

// Read-only twin.
template <class T>
using CConstGenericIterator = CGenericIterator<T, typename std::list<T>::const_iterator>;

}} // namespace velm::misc
