// Pieces the OLE stand-in's objects share: a reference count with QueryInterface over a list of
// interfaces, and an enumerator over a snapshot of items.
#pragma once

#include "win32/ole_base.h"

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <vector>

namespace standin_ole {

// Starts with one reference (the creator's); deleted with the last.
template <class I> class Counted : public I {
  public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }

  protected:
    virtual ~Counted() = default;
    // QueryInterface for the interfaces this object answers to.
    HRESULT Expose(REFIID riid, void** ppv, std::initializer_list<IID> iids) {
        if (!ppv) return E_POINTER;
        for (const IID& iid : iids)
            if (riid == iid) {
                *ppv = static_cast<I*>(this);
                AddRef();
                return S_OK;
            }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

  private:
    std::atomic<ULONG> refs_{1};
};

// IEnumXXX over items taken when it was made. `fill` makes one output element (a failure ends
// Next, and `drop` frees what that call had filled).
template <class I, class Item, class Out> class ListEnumerator final : public Counted<I> {
  public:
    using Fill = HRESULT (*)(const Item&, Out&);
    using Drop = void (*)(Out&);
    ListEnumerator(std::vector<Item> items, const IID& iid, Fill fill, Drop drop)
        : items_(std::move(items)), iid_(iid), fill_(fill), drop_(drop) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        return this->Expose(riid, ppv, {IID_IUnknown, iid_});
    }
    STDMETHODIMP Next(ULONG celt, Out* out, ULONG* fetched) override {
        if (!out || (celt > 1 && !fetched)) return E_POINTER;
        ULONG n = 0;
        while (n < celt && at_ < items_.size()) {
            HRESULT hr = fill_(items_[at_], out[n]);
            if (FAILED(hr)) {
                for (ULONG i = 0; i < n; ++i)
                    drop_(out[i]);
                if (fetched) *fetched = 0;
                return hr;
            }
            ++n;
            ++at_;
        }
        if (fetched) *fetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG celt) override {
        size_t left = items_.size() - at_;
        at_ += std::min<size_t>(celt, left);
        return celt <= left ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        at_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(I** out) override {
        if (!out) return E_POINTER;
        auto* copy = new ListEnumerator(items_, iid_, fill_, drop_);
        copy->at_ = at_;
        *out = copy;
        return S_OK;
    }

  private:
    std::vector<Item> items_;
    IID iid_;
    Fill fill_;
    Drop drop_;
    size_t at_ = 0;
};

} // namespace standin_ole
